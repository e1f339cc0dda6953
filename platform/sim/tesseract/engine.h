// A real text-recognition engine behind the recognition area: Tesseract (its C++ API) with the
// English data Debian installs, reading the JPEG bytes themselves. It is built as a module the
// simulation loads on first use, so a helper maps Tesseract and its libraries only when a world
// asks for it.
#pragma once

#include <cstddef>

extern "C" {

// Called once per line of text found, in reading order: the line's UTF-8 bytes.
using SimTesseractLine = void (*)(void* context, const char* text, std::size_t size);

// Reads the printed text in the JPEG. At the accurate level the neural engine reads (there is no
// other); without language correction the word lists are not loaded. 0 on success, else an error
// code: 1 the engine or its data cannot be loaded, 2 the bytes are not a JPEG, 3 the engine failed.
int simTesseractRecognize(const char* jpeg, std::size_t size, int languageCorrection, SimTesseractLine line,
                          void* context);
}

// The name the simulation looks the entry up by.
inline constexpr const char* simTesseractEntry = "simTesseractRecognize";
