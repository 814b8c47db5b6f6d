/*
 * Prefixes the message with the decimal code and keeps the code.
 */
#include "client/EngineError.h"

EZDBEngineError::EZDBEngineError(int32_t errorCode, const std::string& text)
    : Exception("Zedra Engine Error # " + std::to_string(errorCode) + " " + text),
      errorCode_(errorCode) {}
