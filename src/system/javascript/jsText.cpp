#include "system/javascript/jsText.h"

static const unsigned int REPLACEMENT_CHARACTER = 0xFFFD;

static void appendThreeBytes(std::string &text, unsigned int code) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
}

static void appendCharacter(std::string &text, unsigned int code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        appendThreeBytes(text, code);
    } else {
        // ECMAScript strings are UTF-16: a character past the first plane is two code units.
        code -= 0x10000;
        appendThreeBytes(text, 0xD800 | (code >> 10));
        appendThreeBytes(text, 0xDC00 | (code & 0x3FF));
    }
}

std::string jsDecodeUtf8(const char *bytes, size_t size) {
    const unsigned char *input = reinterpret_cast<const unsigned char *>(bytes);
    std::string text;
    text.reserve(size);
    size_t i = 0;
    while (i < size) {
        unsigned int lead = input[i++];
        if (lead < 0x80) {
            text += static_cast<char>(lead);
            continue;
        }
        int needed;
        unsigned int code;
        // The range the first continuation byte may take keeps out overlong forms, surrogates
        // and characters past U+10FFFF.
        unsigned int lowest = 0x80, highest = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            code = lead & 0x0F;
            lowest = lead == 0xE0 ? 0xA0 : 0x80;
            highest = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            code = lead & 0x07;
            lowest = lead == 0xF0 ? 0x90 : 0x80;
            highest = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            appendCharacter(text, REPLACEMENT_CHARACTER);
            continue;
        }
        bool complete = true;
        for (int k = 0; k < needed; k++) {
            if (i >= size || input[i] < lowest || input[i] > highest) {
                // The bytes read so far are one malformed sequence; the byte that ended it
                // starts the next one.
                complete = false;
                break;
            }
            code = (code << 6) | (input[i++] & 0x3F);
            lowest = 0x80;
            highest = 0xBF;
        }
        appendCharacter(text, complete ? code : REPLACEMENT_CHARACTER);
    }
    return text;
}
