/*
 * Holds password text with its cipher id, and zeroes the text's whole buffer whenever the text is
 * dropped: on clear, on reassignment and on destruction.
 */
#include "engine/storage/DatabasePassword.h"

void ZDBWipe(std::string& text) {
    // Through a volatile pointer, so the compiler cannot drop the stores of a dying string.
    volatile char* p = text.data();
    // The loop runs over capacity, not size, so any bytes left past the end by an earlier, longer
    // value are zeroed too.
    for (size_t i = 0; i < text.capacity(); ++i)
        p[i] = 0;
    text.clear();
}

TZDBPassword::TZDBPassword(std::string_view text, uint8_t cipherId) : cipherId_(cipherId) {
    // Reserving first sizes the buffer once, so assign never reallocates and frees a copy of the
    // password without wiping it.
    text_.reserve(text.size());
    text_.assign(text);
}

TZDBPassword::TZDBPassword(const TZDBPassword& other)
    : TZDBPassword(other.Text(), other.cipherId_) {}

TZDBPassword& TZDBPassword::operator=(const TZDBPassword& other) {
    if (this != &other) {
        ZDBWipe(text_);
        text_.reserve(other.text_.size());
        text_.assign(other.text_);
        cipherId_ = other.cipherId_;
    }
    return *this;
}

TZDBPassword::~TZDBPassword() {
    ZDBWipe(text_);
}

void TZDBPassword::Clear() {
    ZDBWipe(text_);
}
