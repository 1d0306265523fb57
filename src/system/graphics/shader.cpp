#include "system/graphics/shader.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/shaderCheck.h"
#include "system/io/io.h"
#include "system/loading/loading.h"

// Frees a record and the texts and list it owns; the OpenGL objects go before, in deinitShaders.
struct ShaderRecordFree {
    void operator()(ShaderProgram *program) const {
        free(program->shaders);
        free(program->name);
        free(program);
    }
    void operator()(Shader *shader) const {
        free(shader->name);
        free(shader->filename);
        free(shader);
    }
};

// Each record is its own allocation and the tables own them, so a program's list and the
// current program stay valid while the tables grow.
struct ShaderState {
    std::vector<std::unique_ptr<ShaderProgram, ShaderRecordFree>> shaderPrograms;
    std::vector<std::unique_ptr<Shader, ShaderRecordFree>> shaders;
    ShaderProgram *currentShaderProgram = NULL;
    void (*beforeRecompile)() = NULL;
    // "program\nuniform" of every missing uniform warned about since the last refresh.
    std::set<std::string> warnedUniforms;
    // The passes' spectrum texture, made at its first use.
    GLuint spectrumTexture = 0;
};

static ShaderState state;

ShaderProgram *getShaderProgram(const char *name) {
    if (name == NULL) {
        return NULL;
    }
    for (const auto &program : state.shaderPrograms) {
        if (strcmp(program->name, name) == 0) {
            return program.get();
        }
    }
    return NULL;
}

ShaderProgram *addShaderProgram(const char *name) {
    ShaderProgram *program = getShaderProgram(name);
    if (program != NULL) {
        return program;
    }
    program = static_cast<ShaderProgram *>(calloc(1, sizeof(ShaderProgram)));
    ASSERT(program != NULL);
    program->name = memoryCopyText(name);
    state.shaderPrograms.emplace_back(program);
    return program;
}

static Shader *findShader(const char *filename) {
    for (const auto &shader : state.shaders) {
        if (strcmp(shader->filename, filename) == 0) {
            return shader.get();
        }
    }
    return NULL;
}

Shader *addShader(const char *name, const char *path) {
    const char *filename = getFilePath(path != NULL ? path : "");
    Shader *shader = findShader(filename);
    if (shader != NULL) {
        return shader;
    }
    shader = static_cast<Shader *>(calloc(1, sizeof(Shader)));
    ASSERT(shader != NULL);
    shader->name = memoryCopyText(name);
    // The resolved path belongs to the registry until the next refresh, so the record keeps a copy.
    shader->filename = memoryCopyText(filename);
    // The first look only records the file as it is now.
    isFileModified(shader->filename, &shader->modifiedTime);
    state.shaders.emplace_back(shader);
    return shader;
}

void addShaderToProgram(ShaderProgram *program, Shader *shader) {
    if (program == NULL || shader == NULL) {
        LOG(LEVEL_ERROR, "ERROR! Shader program '%p' or shader '%p' must not be NULL when attaching shader!",
            static_cast<void *>(program), static_cast<void *>(shader));
        return;
    }
    // Demo scripts are evaluated twice at start-up, so declarations repeat; attaching one
    // shader twice to a program is an OpenGL error.
    for (unsigned int i = 0; i < program->shaderCount; i++) {
        if (program->shaders[i] == shader) {
            return;
        }
    }
    Shader **shaders =
        static_cast<Shader **>(realloc(program->shaders, (program->shaderCount + 1) * sizeof(Shader *)));
    ASSERT(shaders != NULL);
    program->shaders = shaders;
    program->shaders[program->shaderCount++] = shader;
}

void addShaderToProgramByName(const char *programName, const char *shaderName, const char *path) {
    ShaderProgram *program = getShaderProgram(programName);
    Shader *shader = addShader(shaderName, path);
    addShaderToProgram(program, shader);
}

struct ShaderKind {
    const char *extension;
    GLenum kind;
};

// A shader's type code is its kind's place in this table plus one.
static const ShaderKind shaderKinds[] = {
    {".vs", GL_VERTEX_SHADER},
    {".fs", GL_FRAGMENT_SHADER},
    {".gs", GL_GEOMETRY_SHADER},
};

int getShaderType(const char *filename, unsigned int *kind) {
    for (size_t i = 0; i < sizeof(shaderKinds) / sizeof(shaderKinds[0]); i++) {
        if (hasFileExtension(filename, shaderKinds[i].extension)) {
            *kind = shaderKinds[i].kind;
            return static_cast<int>(i) + 1;
        }
    }
    LOG(LEVEL_ERROR, "ERROR! Shader type not recognized for file '%s'. Please use file extension '.vs' or '.fs'.",
        filename);
    *kind = 0;
    return -1;
}

int openGlVersionHasGeometryShaders(const char *version) {
    if (version == NULL) {
        return 0;
    }
    char *end = NULL;
    long major = strtol(version, &end, 10);
    if (end == version || *end != '.') {
        return 0;
    }
    long minor = strtol(end + 1, NULL, 10);
    return major > 3 || (major == 3 && minor >= 2);
}

// A driver before OpenGL 3.2 answers the geometry kind with an OpenGL error and no shader; the
// author gets a line saying why instead.
static int driverHasGeometryShaders(const Shader *shader) {
    const GLubyte *version = glGetString(GL_VERSION);
    const char *text = version != NULL ? reinterpret_cast<const char *>(version) : "";
    if (openGlVersionHasGeometryShaders(text)) {
        return 1;
    }
    LOG(LEVEL_PLAIN, "ERROR! Geometry shader '%s' needs OpenGL 3.2 or later, the driver offers OpenGL '%s'",
        shader->filename, text);
    return 0;
}

// The info log of a shader or program as a new string the caller frees; empty when there is none.
static char *getInfoLog(GLuint object, void (*getParameter)(GLuint, GLenum, GLint *),
                        void (*getLog)(GLuint, GLsizei, GLsizei *, GLchar *)) {
    GLint length = 0;
    getParameter(object, GL_INFO_LOG_LENGTH, &length);
    if (length < 0) {
        length = 0;
    }
    char *log = static_cast<char *>(calloc(static_cast<size_t>(length) + 1, 1));
    ASSERT(log != NULL);
    if (length > 0) {
        getLog(object, length + 1, NULL, log);
    }
    return log;
}

// The file's text when the driver may compile it; NULL otherwise, with the reason in reason (empty
// for a missing or empty file, and for one too large, which the read logs).
static char *readShaderText(const Shader *shader, char *reason, size_t reasonSize) {
    size_t size = 0;
    char *source = readFileBytes(getFilePath(shader->filename), SHADER_MAX_FILE_BYTES, &size);
    reason[0] = '\0';
    if (source != NULL && !shaderCheck(source, size, reason, reasonSize)) {
        free(source);
        return NULL;
    }
    return source;
}

int compileShader(Shader *shader, std::string *driverLog) {
    char reason[200];
    char *source = readShaderText(shader, reason, sizeof(reason));
    unsigned int kind = 0;
    int type = getShaderType(shader->filename, &kind);
    // Neither a missing or refused text nor a kind unknown to us or to the driver is handed to OpenGL.
    if (source == NULL || kind == 0 || (kind == GL_GEOMETRY_SHADER && !driverHasGeometryShaders(shader))) {
        free(source);
        std::string refusal = reason[0] != '\0' ? std::string("refused before the driver saw it: ") + reason : "";
        LOG(LEVEL_ERROR, "ERROR! Failed to compile shader '%s/%s', log: %s", shader->name, shader->filename,
            refusal.c_str());
        if (driverLog != NULL) {
            *driverLog = refusal;
        }
        return 0;
    }
    GLuint id = glCreateShader(kind);
    const GLchar *sources[] = {source};
    glShaderSource(id, 1, sources, NULL);
    free(source);
    glCompileShader(id);

    char *log = getInfoLog(id, glGetShaderiv, glGetShaderInfoLog);
    GLint compiled = GL_FALSE;
    glGetShaderiv(id, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) {
        shader->id = id;
        shader->type = type;
        LOG(LEVEL_PLAIN, "Shader '%s' (%d) compiled! type:'%d', log: %s", shader->name, shader->id, shader->type,
            log);
        free(log);
        return 1;
    }
    LOG(LEVEL_ERROR, "ERROR! Failed to compile shader '%s/%s', log: %s", shader->name, shader->filename, log);
    if (driverLog != NULL) {
        *driverLog = log;
    }
    free(log);
    // The failed object is of no use to anyone, and a refresh compiles the file anew.
    glDeleteShader(id);
    return 0;
}

int initShaders() {
    if (state.shaders.empty()) {
        return 1;
    }
    playerAddResourceCount(static_cast<int>(state.shaders.size() + state.shaderPrograms.size()));
    LOG(LEVEL_PLAIN, "Initializing shaders");
    // Every shader is tried, so each broken file is reported and the programs made only of good
    // ones still link.
    int compiled = 1;
    for (const auto &shader : state.shaders) {
        if (compileShader(shader.get())) {
            playerResourceLoaded();
        } else {
            compiled = 0;
        }
    }
    if (!compiled) {
        LOG(LEVEL_ERROR, "ERROR! Could not compile all shaders...");
    }
    attachShadersToProgram();
    return compiled;
}

// A new OpenGL program from the program's compiled shaders, linked.
static void buildProgram(ShaderProgram *program) {
    program->id = 0;
    if (program->shaderCount > 0) {
        for (unsigned int j = 0; j < program->shaderCount; j++) {
            // One that did not compile is named once, by the link that refuses the program.
            if (program->shaders[j]->id != 0) {
                shaderProgramAttachShader(program, program->shaders[j]);
            }
        }
    } else {
        LOG(LEVEL_ERROR, "ERROR! No shaders belong to the program '%s'!", program->name);
    }
    shaderProgramLink(program);
}

void attachShadersToProgram() {
    for (const auto &owned : state.shaderPrograms) {
        buildProgram(owned.get());
        playerResourceLoaded();
    }
}

void shaderProgramAttachShader(ShaderProgram *program, Shader *shader) {
    if (program == NULL || shader == NULL) {
        addShaderToProgram(program, shader);
        return;
    }
    if (program->id == 0) {
        program->id = glCreateProgram();
    }
    if (shader->id != 0) {
        LOG(LEVEL_PLAIN, "Attaching shader '%s' (%d) to program '%s' (%d)", shader->name, shader->id, program->name,
            program->id);
        glAttachShader(program->id, shader->id);
    } else {
        LOG(LEVEL_ERROR,
            "ERROR! Shader '%s' (ptr:%p, id:%d, type:%d) must be compiled before attaching to program '%s'!",
            shader->name, static_cast<void *>(shader), shader->id, shader->type, program->name);
    }
}

void shaderProgramLink(ShaderProgram *program) {
    if (program == NULL) {
        LOG(LEVEL_ERROR, "ERROR! Shader program '%p' must not be NULL when linking!", static_cast<void *>(program));
        return;
    }
    if (program->shaderCount == 0) {
        LOG(LEVEL_ERROR, "ERROR! Shader program '%p' must contain shaders '%d' before linking!",
            static_cast<void *>(program), program->shaderCount);
        return;
    }
    for (unsigned int i = 0; i < program->shaderCount; i++) {
        // Linked without one of its stages, a program would draw, but not what its files say.
        if (program->shaders[i]->id == 0) {
            LOG(LEVEL_ERROR, "ERROR! Shader program '%s' is not linked: its shader '%s' did not compile",
                program->name, program->shaders[i]->name);
            glDeleteProgram(program->id);
            program->id = 0;
            return;
        }
    }
    LOG(LEVEL_PLAIN, "Linking '%s' (%d) (attached shaders:%d)", program->name, program->id, program->shaderCount);
    glLinkProgram(program->id);
    GLint linked = GL_FALSE;
    glGetProgramiv(program->id, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) {
        return;
    }
    // Using a program that did not link is an OpenGL error on every frame; without it the
    // effect draws with the fixed-function pipeline, as after a failed compile.
    char *log = getInfoLog(program->id, glGetProgramiv, glGetProgramInfoLog);
    LOG(LEVEL_ERROR, "ERROR! Failed to link shader program '%s', log: %s", program->name, log);
    free(log);
    glDeleteProgram(program->id);
    program->id = 0;
}

static int programUsesShader(const ShaderProgram *program, const Shader *shader) {
    for (unsigned int i = 0; i < program->shaderCount; i++) {
        if (program->shaders[i] == shader) {
            return 1;
        }
    }
    return 0;
}

// A saved shader is compiled again and the programs that use it linked again; nothing else is
// touched, so the effects keep their state. A file that no longer compiles leaves its programs
// unusable, as at loading, until it is fixed.
static void recompileShader(Shader *shader) {
    if (shader->id != 0) {
        glDeleteShader(shader->id);
        shader->id = 0;
    }
    compileShader(shader);
    for (const auto &owned : state.shaderPrograms) {
        ShaderProgram *program = owned.get();
        if (!programUsesShader(program, shader)) {
            continue;
        }
        // A deleted program in use stays alive until another is chosen; the new one takes its place.
        int inUse = state.currentShaderProgram == program;
        if (program->id != 0) {
            glDeleteProgram(program->id);
        }
        buildProgram(program);
        if (inUse) {
            glUseProgram(program->id);
        }
        // The new program is asked afresh which uniforms it lacks.
        std::string prefix = std::string(program->name) + "\n";
        for (auto warned = state.warnedUniforms.begin(); warned != state.warnedUniforms.end();) {
            warned = warned->compare(0, prefix.size(), prefix) == 0 ? state.warnedUniforms.erase(warned)
                                                                     : std::next(warned);
        }
    }
}

// The check stores the file's new stamp, so one save recompiles once.
static void watchShader(Shader *shader) {
    if (isFileModified(shader->filename, &shader->modifiedTime) != 1) {
        return;
    }
    LOG(LEVEL_PLAIN, "Shader '%s' has been modified, recompiling it and its programs", shader->filename);
    if (state.beforeRecompile != NULL) {
        state.beforeRecompile();
    }
    recompileShader(shader);
}

void shaderProgramUse(ShaderProgram *program) {
    state.currentShaderProgram = program;
    if (program == NULL) {
        glUseProgram(0);
        return;
    }
    if (isToolMode()) {
        for (unsigned int i = 0; i < program->shaderCount; i++) {
            watchShader(program->shaders[i]);
        }
    }
    glUseProgram(program->id);
}

void setShaderRecompileListener(void (*beforeRecompile)()) { state.beforeRecompile = beforeRecompile; }

void shaderWatchFiles() {
    if (!isToolMode()) {
        return;
    }
    for (const auto &shader : state.shaders) {
        watchShader(shader.get());
    }
}

void activateShaderProgram(const char *name) { shaderProgramUse(getShaderProgram(name)); }

void disableShaderProgram() {
    state.currentShaderProgram = NULL;
    glUseProgram(0);
}

ShaderProgram *getCurrentShaderProgram() { return state.currentShaderProgram; }

int deinitShaders() {
    // Programs declared without any shader have no OpenGL object; they go quietly.
    if (!state.shaders.empty()) {
        LOG(LEVEL_PLAIN, "Deinitializing shaders");
    }
    // A deleted program stays in use until another is chosen; the loading bar that follows a
    // refresh is drawn without it.
    if (state.currentShaderProgram != NULL && state.currentShaderProgram->id != 0) {
        glUseProgram(0);
    }
    for (const auto &owned : state.shaderPrograms) {
        ShaderProgram *program = owned.get();
        if (program->id != 0) {
            glDeleteProgram(program->id);
        }
    }
    state.shaderPrograms.clear();

    for (const auto &shader : state.shaders) {
        if (shader->id != 0) {
            glDeleteShader(shader->id);
        }
    }
    state.shaders.clear();

    state.currentShaderProgram = NULL;
    state.warnedUniforms.clear();
    if (state.spectrumTexture != 0) {
        glDeleteTextures(1, &state.spectrumTexture);
        state.spectrumTexture = 0;
    }
    return 1;
}

// A program that never compiled or linked has no object: OpenGL then uses none, and asking
// it for locations or setting uniforms without a program is an OpenGL error on every frame.
static int hasUsableProgram() { return state.currentShaderProgram != NULL && state.currentShaderProgram->id != 0; }

int getUniformLocation(const char *name) {
    if (!hasUsableProgram() || name == NULL) {
        return -1;
    }
    const ShaderProgram *program = state.currentShaderProgram;
    int location = glGetUniformLocation(program->id, name);
    if (location == -1 && isToolMode() &&
        state.warnedUniforms.insert(std::string(program->name) + "\n" + name).second) {
        LOG(LEVEL_WARNING,
            "Shader program '%s' has no uniform '%s' (not declared, or unused and removed by the compiler)",
            program->name, name);
    }
    return location;
}

void setUniformFloat(unsigned int location, double value) {
    if (hasUsableProgram()) {
        glUniform1f(static_cast<GLint>(static_cast<int32_t>(location)), static_cast<GLfloat>(value));
    }
}

void setUniformInt(unsigned int location, int value) {
    if (hasUsableProgram()) {
        glUniform1i(static_cast<GLint>(static_cast<int32_t>(location)), value);
    }
}

// The script's unsigned 32 bits as OpenGL's signed location: 4294967295 is -1, ignored there.
static GLint glLocation(unsigned int location) { return static_cast<GLint>(static_cast<int32_t>(location)); }

void setUniformVec2(unsigned int location, float x, float y) {
    if (hasUsableProgram()) {
        glUniform2f(glLocation(location), x, y);
    }
}

void setUniformVec3(unsigned int location, float x, float y, float z) {
    if (hasUsableProgram()) {
        glUniform3f(glLocation(location), x, y, z);
    }
}

void setUniformVec4(unsigned int location, float x, float y, float z, float w) {
    if (hasUsableProgram()) {
        glUniform4f(glLocation(location), x, y, z, w);
    }
}

void setUniformMat4(unsigned int location, const float matrix[16]) {
    if (matrix == NULL) {
        LOG(LEVEL_WARNING, "setUniformMat4 needs an array of 16 numbers, nothing set");
        return;
    }
    if (hasUsableProgram()) {
        glUniformMatrix4fv(glLocation(location), 1, GL_FALSE, matrix);
    }
}

ShaderProgram *addShaderPass(const char *effectName, const char *path) {
    ShaderProgram *program = addShaderProgram(getFilePath(path != NULL ? path : ""));
    addShaderToProgram(program, addShader(effectName, path));
    return program;
}

int shaderProgramHasUniform(const ShaderProgram *program, const char *name) {
    return program != NULL && program->id != 0 && glGetUniformLocation(program->id, name) != -1;
}

static void setPassFloat(GLuint program, const char *name, float value) {
    GLint location = glGetUniformLocation(program, name);
    if (location != -1) {
        glUniform1f(location, value);
    }
}

// The bands as a 1D texture on unit 0, in the pixel-store state of a fresh context whatever a
// script set.
static void bindSpectrum(const float *bands) {
    if (state.spectrumTexture == 0) {
        glGenTextures(1, &state.spectrumTexture);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_1D, state.spectrumTexture);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_LUMINANCE, SHADER_PASS_SPECTRUM_BANDS, 0, GL_LUMINANCE, GL_FLOAT, bands);
    glPopClientAttrib();
}

void shaderDrawPass(ShaderProgram *program, const ShaderPassInputs &inputs) {
    shaderProgramUse(program);
    if (program == NULL || program->id == 0) {
        shaderProgramUse(NULL);
        return;
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint resolution = glGetUniformLocation(program->id, "resolution");
    if (resolution != -1) {
        glUniform2f(resolution, static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
    }
    setPassFloat(program->id, "time", inputs.time);
    setPassFloat(program->id, "progress", inputs.progress);
    setPassFloat(program->id, "level", inputs.level);

    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    GLint spectrum = glGetUniformLocation(program->id, "spectrum");
    if (spectrum != -1) {
        bindSpectrum(inputs.spectrum);
        glUniform1i(spectrum, 0);
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    // Corners at -1 and 1 cover the viewport whatever the script's matrices were.
    const GLenum matrices[] = {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW};
    for (GLenum matrix : matrices) {
        glMatrixMode(matrix);
        glPushMatrix();
        glLoadIdentity();
    }
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    for (GLenum matrix : matrices) {
        glMatrixMode(matrix);
        glPopMatrix();
    }
    glPopAttrib();
    shaderProgramUse(NULL);
}

unsigned int getShaderProgramCount() { return static_cast<unsigned int>(state.shaderPrograms.size()); }

unsigned int getShaderCount() { return static_cast<unsigned int>(state.shaders.size()); }

Shader *getShader(unsigned int index) { return index < state.shaders.size() ? state.shaders[index].get() : NULL; }
