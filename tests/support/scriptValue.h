#ifndef VELMORA_SCRIPT_VALUE_H
#define VELMORA_SCRIPT_VALUE_H

#include <string>

// Evaluates text in the engine's script context and returns the result (or the error) as text.
std::string scriptValue(const std::string &text);

#endif
