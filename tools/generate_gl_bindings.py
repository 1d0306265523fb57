#!/usr/bin/env python3
"""Writes src/system/javascript/openGlTables.inc from the system's GL/gl.h.

The output is committed; the build never runs this tool. Run it again only when the
table of script functions changes:

    python3 tools/generate_gl_bindings.py [path/to/gl.h] [path/to/glext.h] [output]

Functions: the OpenGL 1.1 entry points whose parameters and result are all scalars,
exactly the names below, each with its signature class (the converter of each parameter,
which also gives the count, and the result type), and the functions that take arrays,
whose wrappers are written by hand (src/system/javascript/glArrays.cpp): for those the
table gives the converter of each parameter for the reference. Constants: the OpenGL 1.1
enumerants of gl.h, the buffer object enumerants scripts need from glext.h and the three
version markers, in alphabetical order, as unsigned 32-bit values.
"""

import os
import re
import sys

# The script functions, in registration order (byte order of the names).
FUNCTIONS = """
glAccum glAlphaFunc glBegin glBindTexture glBlendFunc glCallList glClear
glClearAccum glClearColor glClearDepth glClearIndex glClearStencil glColor3b glColor3d
glColor3f glColor3i glColor3s glColor3ub glColor3ui glColor3us glColor4b glColor4d glColor4f
glColor4i glColor4s glColor4ub glColor4ui glColor4us glColorMask glColorMaterial glCopyPixels
glCopyTexImage1D glCopyTexImage2D glCopyTexSubImage1D glCopyTexSubImage2D glCullFace
glDeleteLists glDepthFunc glDepthMask glDepthRange glDisable glDisableClientState
glDrawBuffer glEdgeFlag glEnable glEnableClientState glEnd glEndList glEvalCoord1d
glEvalCoord1f glEvalCoord2d glEvalCoord2f glEvalMesh1 glEvalMesh2 glEvalPoint1 glEvalPoint2
glFinish glFlush glFogf glFogi glFrontFace glFrustum glGenLists glGetError glHint glIndexMask
glIndexd glIndexf glIndexi glIndexs glIndexub glInitNames glIsEnabled glIsList glIsTexture
glLightModelf glLightModeli glLightf glLighti glLineStipple glLineWidth glListBase
glLoadIdentity glLoadName glLogicOp glMapGrid1d glMapGrid1f glMapGrid2d glMapGrid2f
glMaterialf glMateriali glMatrixMode glNewList glNormal3b glNormal3d glNormal3f glNormal3i
glNormal3s glOrtho glPassThrough glPixelStoref glPixelStorei glPixelTransferf glPixelTransferi
glPixelZoom glPointSize glPolygonMode glPolygonOffset glPopAttrib glPopClientAttrib
glPopMatrix glPopName glPushAttrib glPushClientAttrib glPushMatrix glPushName glRasterPos2d
glRasterPos2f glRasterPos2i glRasterPos2s glRasterPos3d glRasterPos3f glRasterPos3i
glRasterPos3s glRasterPos4d glRasterPos4f glRasterPos4i glRasterPos4s glReadBuffer glRectd
glRectf glRecti glRects glRenderMode glRotated glRotatef glScaled glScalef glScissor
glShadeModel glStencilFunc glStencilMask glStencilOp glTexCoord1d glTexCoord1f glTexCoord1i
glTexCoord1s glTexCoord2d glTexCoord2f glTexCoord2i glTexCoord2s glTexCoord3d glTexCoord3f
glTexCoord3i glTexCoord3s glTexCoord4d glTexCoord4f glTexCoord4i glTexCoord4s glTexEnvf
glTexEnvi glTexGend glTexGenf glTexGeni glTexParameterf glTexParameteri glTranslated
glTranslatef glVertex2d glVertex2f glVertex2i glVertex2s glVertex3d glVertex3f glVertex3i
glVertex3s glVertex4d glVertex4f glVertex4i glVertex4s glViewport
""".split()

FUNCTION_COUNT = 181

# The functions that take arrays, with hand-written wrappers; glArrayElement and glDrawArrays
# take only scalars but read the arrays the others set.
WRAPPED = """
glArrayElement glBindBuffer glBufferData glBufferSubData glColorPointer glDeleteBuffers
glDeleteTextures glDrawArrays glDrawElements glFogfv glGenBuffers glGenTextures glGetFloatv
glGetIntegerv glGetString glInterleavedArrays glLightfv glLoadMatrixf glMaterialfv glMultMatrixf
glNormalPointer glReadPixels glTexCoordPointer glTexImage1D glTexImage2D glTexSubImage2D
glVertexPointer
""".split()
# Of those, the ones whose array argument is a byte offset while a buffer is bound.
TAKES_OFFSET = {"glColorPointer", "glDrawElements", "glInterleavedArrays", "glNormalPointer",
                "glTexCoordPointer", "glVertexPointer"}
# The buffer object functions and enumerants came with OpenGL 1.5 (glext.h).
EXTENSION_FUNCTIONS = {"glBindBuffer", "glBufferData", "glBufferSubData", "glDeleteBuffers", "glGenBuffers"}
EXTENSION_CONSTANTS = ("GL_ARRAY_BUFFER", "GL_DYNAMIC_DRAW", "GL_ELEMENT_ARRAY_BUFFER", "GL_STATIC_DRAW",
                       "GL_STREAM_DRAW",
                       # A script's own textures and point sprites (OpenGL 1.2 to 3.2).
                       "GL_CLAMP_TO_EDGE", "GL_COORD_REPLACE", "GL_POINT_SPRITE", "GL_PROGRAM_POINT_SIZE",
                       "GL_VERTEX_PROGRAM_POINT_SIZE")
ENUMERANT_COUNT = 529
VERSION_MARKERS = ("GL_VERSION_1_1", "GL_VERSION_1_2", "GL_VERSION_1_3")

# gl.h gives all 32 bits; OpenGL 1.1 defines the twenty attribute groups, 0x000FFFFF.
VALUE_OVERRIDES = {"GL_ALL_ATTRIB_BITS": 0x000FFFFF}

# Macros of the 1.1 section that are not OpenGL 1.1 enumerants. GL_ARB_imaging sits next
# to the version markers but names an extension, not a version.
NOT_ENUMERANTS = {"GL_ARB_imaging"}

# Parameter conversion code per OpenGL type, and the converter of each code (the engine's own,
# src/system/javascript/binding.h):
# u uint, B ubyte, S ushort, i int, b byte, s short, f float, d double, z boolean.
PARAMETER_CODES = {
    "GLenum": "u", "GLbitfield": "u", "GLuint": "u",
    "GLubyte": "B", "GLushort": "S",
    "GLint": "i", "GLsizei": "i",
    "GLbyte": "b", "GLshort": "s",
    "GLfloat": "f", "GLclampf": "f",
    "GLdouble": "d", "GLclampd": "d",
    "GLboolean": "z",
    "GLsizeiptr": "i", "GLintptr": "i",
}
PARAMETER_TAGS = {
    "u": "Uint", "B": "Ubyte", "S": "Ushort", "i": "Int", "b": "Byte",
    "s": "Short", "f": "Float", "d": "Number", "z": "Boolean",
    "a": "TypedArray", "o": "ArrayOrOffset",
}
# Result code per OpenGL result type: v nothing, u uint, z boolean, i int; the C type of each
# code, by which the engine pushes the result.
RESULT_CODES = {"void": "v", "GLuint": "u", "GLenum": "u", "GLboolean": "z", "GLint": "i"}
RESULT_TAGS = {"v": "void", "u": "GLuint", "z": "GLboolean", "i": "GLint"}
# What a wrapped function gives scripts, by its OpenGL result type.
WRAPPED_RESULTS = {"void": "JS_VALUE_NOTHING", "const GLubyte *": "JS_VALUE_STRING_OR_NOTHING"}


def fail(message):
    sys.stderr.write("generate_gl_bindings: %s\n" % message)
    sys.exit(1)


def section(text, start_marker, end_marker):
    start = text.find(start_marker)
    end = text.find(end_marker, start)
    if start < 0 or end < 0:
        fail("cannot find the section between %r and %r" % (start_marker, end_marker))
    return text[start:end]


def strip_comments(text):
    return re.sub(r"/\*.*?\*/", "", text, flags=re.S)


def read_extension_constants(extension_header):
    constants = {}
    for name in EXTENSION_CONSTANTS:
        match = re.search(r"^#define\s+%s\s+(\S+)" % name, extension_header, re.M)
        if not match:
            fail("%s is not defined in glext.h" % name)
        constants[name] = int(match.group(1), 0)
    return constants


def read_constants(header):
    markers = {}
    for name in VERSION_MARKERS:
        match = re.search(r"^#define\s+%s\s+(\S+)" % name, header, re.M)
        if not match or int(match.group(1), 0) != 1:
            fail("%s is not defined as 1" % name)
        markers[name] = 1
    # The 1.1 enumerants run from the "Constants" heading to the first prototypes.
    block = strip_comments(section(header, " * Constants", " * Miscellaneous"))
    constants = {}
    for name, value in re.findall(r"^#define\s+(GL_\w+)\s+(\S+)", block, re.M):
        if name in NOT_ENUMERANTS:
            continue
        if name in constants:
            fail("%s defined twice" % name)
        constants[name] = int(value, 0) & 0xFFFFFFFF
    if len(constants) != ENUMERANT_COUNT:
        fail("found %d OpenGL 1.1 enumerants, expected %d" % (len(constants), ENUMERANT_COUNT))
    names = sorted(constants)
    if names[0] != "GL_2D" or names[-1] != "GL_ZOOM_Y":
        fail("enumerants run from %s to %s" % (names[0], names[-1]))
    for name, value in VALUE_OVERRIDES.items():
        constants[name] = value
    constants.update(markers)
    return constants


def parameter_types(parameters):
    """The type of each parameter, "*" for a pointer."""
    parameters = " ".join(parameters.split())
    if parameters == "void":
        return []
    types = []
    for parameter in parameters.split(","):
        words = parameter.replace("*", " * ").split()
        types.append("*" if "*" in words else words[0])
    return types


def read_prototypes(block, entry="GLAPIENTRY"):
    prototypes = {}
    pattern = r"GLAPI\s+(.+?)\s+%s\s+(gl\w+)\s*\((.*?)\)\s*;" % entry
    for result, name, parameters in re.findall(pattern, strip_comments(block), re.S):
        prototypes[name] = (" ".join(result.split()), parameter_types(parameters))
    return prototypes


def signature_class(name, result, types):
    if result not in RESULT_CODES:
        fail("%s returns %s" % (name, result))
    for type_name in types:
        if type_name not in PARAMETER_CODES:
            fail("%s takes %s" % (name, type_name))
    codes = "".join(PARAMETER_CODES[t] for t in types)
    return RESULT_CODES[result] + ("_" + codes if codes else "")


def class_tags(class_name):
    result, _, codes = class_name.partition("_")
    return [RESULT_TAGS[result]] + [PARAMETER_TAGS[c] for c in codes]


def wrapped_converters(name, result, types):
    if result not in WRAPPED_RESULTS:
        fail("%s returns %s" % (name, result))
    codes = ""
    for type_name in types:
        if type_name == "*":
            codes += "o" if name in TAKES_OFFSET else "a"
        elif type_name in PARAMETER_CODES:
            codes += PARAMETER_CODES[type_name]
        else:
            fail("%s takes %s" % (name, type_name))
    return ", ".join([WRAPPED_RESULTS[result]] + [PARAMETER_TAGS[c] + "()" for c in codes])


def read_functions(header, extension_header):
    if len(FUNCTIONS) != FUNCTION_COUNT or len(set(FUNCTIONS)) != FUNCTION_COUNT:
        fail("the function list has %d names" % len(FUNCTIONS))
    if FUNCTIONS != sorted(FUNCTIONS) or WRAPPED != sorted(WRAPPED):
        fail("a function list is not in alphabetical order")
    prototypes = read_prototypes(section(header, " * Miscellaneous", " * OpenGL 1.2"))
    extension_prototypes = read_prototypes(section(extension_header, "#ifndef GL_VERSION_1_5",
                                                   "#endif /* GL_VERSION_1_5 */"), "APIENTRY")
    functions = []
    for name in FUNCTIONS:
        if name not in prototypes:
            fail("%s is not an OpenGL 1.1 function of gl.h" % name)
        result, types = prototypes[name]
        if "*" in types:
            fail("%s takes a pointer" % name)
        functions.append((name, signature_class(name, result, types), None))
    for name in WRAPPED:
        known = extension_prototypes if name in EXTENSION_FUNCTIONS else prototypes
        if name not in known:
            fail("%s is not a function of its header" % name)
        result, types = known[name]
        functions.append((name, None, wrapped_converters(name, result, types)))
    # The list is meant to be every 1.1 function that takes and gives only scalars.
    scalar = set(name for name, (result, types) in prototypes.items()
                 if "*" not in types and result in RESULT_CODES)
    if scalar != set(FUNCTIONS) | (set(WRAPPED) & scalar):
        fail("scalar 1.1 functions of gl.h differ from the lists: %s"
             % sorted(scalar.symmetric_difference(FUNCTIONS)))
    return sorted(functions)


def wrap_macro(head, items):
    lines = [head + " \\"]
    for index, item in enumerate(items):
        lines.append("    " + item + (" \\" if index + 1 < len(items) else ""))
    return "\n".join(lines) + "\n"


def render(functions, constants, source):
    classes = []
    members = {}
    places = {}
    for name, class_name, _ in functions:
        if class_name is None:
            continue
        if class_name not in members:
            classes.append(class_name)
            members[class_name] = []
        places[name] = len(members[class_name])
        members[class_name].append(name)
    classes.sort()

    out = []
    out.append("// Generated by tools/generate_gl_bindings.py from %s; do not edit.\n" % source)
    out.append("// %d functions, %d of them in %d signature classes, %d constants.\n\n"
               % (len(functions), len(places), len(classes), len(constants)))
    out.append("// Signature classes: S(class, result type, one converter per parameter).\n")
    out.append(wrap_macro("#define VELMORA_GL_SIGNATURES(S)",
                          ["S(%s, %s)" % (c, ", ".join(class_tags(c))) for c in classes]))
    out.append("\n// The entry points of each class; a function's magic value is its place here.\n")
    for class_name in classes:
        out.append("#define VELMORA_GL_ENTRIES_%s %s\n" % (class_name, ", ".join(members[class_name])))
    out.append("\n// Registration order: F(name, class, place in class) for a function of a signature class,\n"
               "// W(name, result, one converter per parameter) for one with a hand-written wrapper.\n")
    out.append(wrap_macro("#define VELMORA_GL_FUNCTIONS(F, W)",
                          ["F(%s, %s, %d)" % (name, class_name, places[name]) if class_name
                           else "W(%s, %s)" % (name, converters)
                           for name, class_name, converters in functions]))
    out.append("\n// Registration order: C(name, value).\n")
    out.append(wrap_macro("#define VELMORA_GL_CONSTANTS(C)",
                          ["C(%s, 0x%08Xu)" % (name, constants[name]) for name in sorted(constants)]))
    out.append("\n#define VELMORA_GL_FUNCTION_COUNT %d\n" % len(functions))
    out.append("#define VELMORA_GL_CONSTANT_COUNT %d\n" % len(constants))
    return "".join(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    header_path = sys.argv[1] if len(sys.argv) > 1 else "/usr/include/GL/gl.h"
    extension_path = sys.argv[2] if len(sys.argv) > 2 else "/usr/include/GL/glext.h"
    output_path = (sys.argv[3] if len(sys.argv) > 3
                   else os.path.join(root, "src", "system", "javascript", "openGlTables.inc"))
    with open(header_path) as header_file:
        header = header_file.read()
    with open(extension_path) as extension_file:
        extension_header = extension_file.read()
    functions = read_functions(header, extension_header)
    constants = read_constants(header)
    constants.update(read_extension_constants(extension_header))
    text = render(functions, constants, "GL/gl.h and GL/glext.h")
    with open(output_path, "w") as output:
        output.write(text)
    print("wrote %s: %d functions, %d constants" % (output_path, len(functions), len(constants)))


if __name__ == "__main__":
    main()
