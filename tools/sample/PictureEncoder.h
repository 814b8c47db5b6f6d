#pragma once
// EncodePicture: the bytes of a picture file in one of the catalogue's four formats.
//
// PNG keeps the transparency and GIF keeps it as a transparent palette index; BMP and JPEG have
// none, so the picture is laid on black first, the way the game's own item art is stored.
// Every file is read back through Qt's image reader before it is returned, as the catalogue will
// read it: the size must match, and for the lossless formats every pixel. A picture that does
// not come back as written is an error (std::runtime_error), never a file in the sample.
#include "tools/sample/SampleItem.h"

#include <QByteArray>
#include <QImage>

QByteArray EncodePicture(const QImage& picture, TPictureFormat format);
