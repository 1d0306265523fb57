#ifndef VELMORA_JS_TEXT_H
#define VELMORA_JS_TEXT_H

#include <cstddef>
#include <string>

// Script strings made from bytes that come from outside, such as a data file's contents.

// The bytes read as UTF-8, in the form Duktape keeps its strings (characters past U+FFFF as
// surrogate pairs). Each malformed sequence becomes one U+FFFD, as the Encoding Standard's
// decoder does, and NUL bytes stay: any bytes give a plain string, never a symbol.
std::string jsDecodeUtf8(const char *bytes, size_t size);

#endif
