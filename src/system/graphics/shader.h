#ifndef VELMORA_SHADER_H
#define VELMORA_SHADER_H

#include <string>

#include "system/io/fileWatch.h"

// GLSL shaders and programs: declared by the demo's scripts, compiled and linked in one pass
// by the "GLOBALS" effect, switched and given uniforms per frame. In tool mode a saved shader
// file is compiled again, with the programs that use it, and nothing else.

struct Shader {
    char *name;              // display name, owned
    char *filename;          // resolved path, owned; shaders are found by it
    unsigned int id;         // OpenGL shader object, 0 until compiled
    int type;                // 1 vertex, 2 fragment, 3 geometry, -1 unknown, 0 until compiled
    FileStamp modifiedTime;  // the file as last seen by the watch
};

struct ShaderProgram {
    char *name;        // owned; programs are found by it
    unsigned int id;   // OpenGL program object, 0 until created
    Shader **shaders;  // owned list of references, in the order added (repeats allowed)
    unsigned int shaderCount;
};

// Records never move: the tables hold one allocation per record, so references stay valid
// while the tables grow.

// The program of that name, or a new one without shaders.
ShaderProgram *addShaderProgram(const char *name);
// The program of that name, or NULL.
ShaderProgram *getShaderProgram(const char *name);
// The shader of that resolved file, or a new one with a first look at the file taken.
Shader *addShader(const char *name, const char *path);
// Appends the shader to the program's list unless it is listed already; logs and changes
// nothing when either is NULL.
void addShaderToProgram(ShaderProgram *program, Shader *shader);
// Registers the shader (even for an unknown program) and lists it in the named program.
void addShaderToProgramByName(const char *programName, const char *shaderName, const char *path);

// Compiles every shader and links every program whose shaders all compiled, reporting each to
// the loading bar; 1 on success, 0 when a shader failed to compile. Failures are errors in the log.
int initShaders();
// Deletes every OpenGL object and every record; 1.
int deinitShaders();

// By the file's extension, in any letter case: 1 for .vs (GL_VERTEX_SHADER into kind), 2 for .fs
// (GL_FRAGMENT_SHADER), 3 for .gs (GL_GEOMETRY_SHADER); -1 with a log line for any other (kind 0).
int getShaderType(const char *filename, unsigned int *kind);
// 1 when an OpenGL version text (GL_VERSION, "4.5 (Compatibility Profile) Mesa ...") is 3.2 or
// later, where geometry shaders are core; 0 otherwise or for NULL.
int openGlVersionHasGeometryShaders(const char *version);
// 1 when the shader compiled (id and type set); 0 with the driver's log otherwise, or with a log
// line when the driver has no geometry shaders for a .gs file. A failed compile also leaves the
// driver's log in driverLog when one is given (empty when the driver never saw the file).
int compileShader(Shader *shader, std::string *driverLog = NULL);
// Attaches and links every program in table order.
void attachShadersToProgram();
void shaderProgramAttachShader(ShaderProgram *program, Shader *shader);
// Links the program; a program with a shader that did not compile, or a failed link, is logged
// and left unusable (id 0).
void shaderProgramLink(ShaderProgram *program);

// Makes the program current (NULL: the fixed-function pipeline); in tool mode first recompiles
// each of its shader files saved since the last look, and relinks the programs using it.
void shaderProgramUse(ShaderProgram *program);
// Called before each saved shader is recompiled (the player clears the error panel and draws a
// paused frame again); NULL for none.
void setShaderRecompileListener(void (*beforeRecompile)());
// Tool mode: recompiles each shader file saved since the last look, and relinks the programs
// that use it, whether they are in use or not (a paused demo uses none).
void shaderWatchFiles();
// shaderProgramUse of the named program, or of none when there is no such program.
void activateShaderProgram(const char *name);
void disableShaderProgram();
ShaderProgram *getCurrentShaderProgram();

// The uniform's location in the current program; -1 without a usable current program. In tool
// mode a name the program lacks is warned about, once per program and name until the next refresh.
int getUniformLocation(const char *name);
// Locations come from scripts as unsigned 32-bit numbers; the same 32 bits reach OpenGL, so
// 4294967295 is -1 there and ignored. Without a usable current program nothing is set.
void setUniformFloat(unsigned int location, double value);
void setUniformInt(unsigned int location, int value);
// The same for vec2, vec3 and vec4 uniforms, and for a mat4 uniform from 16 floats in
// OpenGL's column order (the translation in elements 12 to 14); without the floats (NULL)
// nothing is set and the log says so.
void setUniformVec2(unsigned int location, float x, float y);
void setUniformVec3(unsigned int location, float x, float y, float z);
void setUniformVec4(unsigned int location, float x, float y, float z, float w);
void setUniformMat4(unsigned int location, const float matrix[16]);

// A fragment shader file registered as an effect: a rectangle over the whole viewport drawn
// through its program, which gets these values under their names when it declares them.
enum {
    SHADER_PASS_SPECTRUM_BANDS = 32
};
struct ShaderPassInputs {
    float time;                                  // "time": demo seconds
    float progress;                              // "progress": 0 to 1 through the scene
    float level;                                 // "level": the music's loudness, 0 to 1
    float spectrum[SHADER_PASS_SPECTRUM_BANDS];  // "spectrum": a 1D texture on unit 0, low to high
};
// Registers the pass's program, named after the fragment shader's path as getFilePath resolves
// it (a name no script uses), with that file as its only shader, shown under the effect's name;
// returns it.
ShaderProgram *addShaderPass(const char *effectName, const char *path);
// 1 when the linked program has an active uniform of that name.
int shaderProgramHasUniform(const ShaderProgram *program, const char *name);
// Draws the pass ("resolution" is the viewport's size in pixels) without depth or alpha test,
// blending as set, and leaves no program in use; a program that did not build draws nothing.
void shaderDrawPass(ShaderProgram *program, const ShaderPassInputs &inputs);

unsigned int getShaderProgramCount();
unsigned int getShaderCount();
// The shader at that place in the table, 0 to getShaderCount() - 1; NULL outside.
Shader *getShader(unsigned int index);

#endif
