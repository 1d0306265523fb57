#ifndef VELMORA_SHADERCHECK_H
#define VELMORA_SHADERCHECK_H

#include <cstddef>

// The driver's GLSL compiler (Mesa) recurses over its syntax tree on the program's own stack and
// expands macros without a bound: a long enough chain of operators, nesting or dependent
// statements ends the program, and a few doubling #defines ask for gigabytes. Shader texts are
// therefore measured here first, without expanding anything, and the driver only sees what
// stays within these limits.

// The largest shader file read.
const size_t SHADER_MAX_FILE_BYTES = 256u << 10;
// Tokens of the whole text once every macro is expanded, counted as an upper bound.
const double SHADER_MAX_TOKENS = 16384;
// Open parentheses, brackets and braces at one point.
const int SHADER_MAX_NESTING = 256;
// Tokens of one expression between commas and semicolons, with those of the expressions that
// enclose it: a bound on the depth of the tree the compiler builds for it.
const double SHADER_MAX_EXPRESSION_TOKENS = 4096;

// 1 when the driver may compile the text (size bytes, which need not end in a zero byte): it
// stays within the limits above, and its macros paste no tokens (##), whose results could name
// any macro. 0 otherwise, with the reason (one sentence) in reason.
int shaderCheck(const char *text, size_t size, char *reason, size_t reasonSize);

#endif
