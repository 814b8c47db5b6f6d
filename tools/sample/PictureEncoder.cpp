/*
 * Each format takes its own route to bytes: PNG, BMP and JPEG go through a Qt image writer into an
 * in-memory buffer, and GIF goes through EncodeGif. EncodePicture keeps the exact image it handed
 * to the encoder, and CheckReadsBack compares the decoded file against that image rather than the
 * caller's. For GIF, Expected rebuilds the palette-limited image from QuantiseForGif.
 */
#include "tools/sample/PictureEncoder.h"

#include "tools/sample/GifEncoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <stdexcept>
#include <string>

namespace {

constexpr int JpegQuality = 90;

QImage OnBlack(const QImage& picture) {
    // RGB32 has no alpha. Filling it black and then drawing over it blends partly transparent
    // pixels towards black.
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.fill(Qt::black);
    QPainter p(&flat);
    p.drawImage(0, 0, picture);
    return flat;
}

QByteArray WithQt(const QImage& picture, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A quality of -1 leaves the format's own default, so only JPEG gets an explicit quality.
    writer.setQuality(quality);
    if (!writer.write(picture))
        throw std::runtime_error(std::string("cannot write ") + format +
                                 " pictures: " + writer.errorString().toStdString());
    return bytes;
}

// What a lossless file must read back as, pixel for pixel.
QImage Expected(const QImage& picture, TPictureFormat format) {
    if (format != TPictureFormat::Gif) return picture;
    bool transparent = false;
    // Each pixel becomes its palette colour made opaque. Index 0 becomes fully transparent only
    // when the quantiser reports transparency.
    const std::vector<std::uint8_t> indexes = QuantiseForGif(picture, transparent);
    QImage expected(picture.size(), QImage::Format_ARGB32);
    const std::vector<std::uint32_t>& palette = GifPalette();
    // The at counter walks the indexes row by row, so they must hold width times height entries in
    // row-major order.
    std::size_t at = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x, ++at) {
            const std::uint8_t index = indexes[at];
            expected.setPixel(x, y,
                              index == 0 && transparent ? 0u : (0xFF000000u | palette[index]));
        }
    return expected;
}

void CheckReadsBack(const QByteArray& bytes, const QImage& written, TPictureFormat format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage read = reader.read();
    const std::string name = FormatExtension(format);
    if (read.isNull())
        throw std::runtime_error(
            "a " + name + " picture does not read back: " + reader.errorString().toStdString());
    if (read.size() != written.size())
        throw std::runtime_error("a " + name + " picture reads back at another size");
    if (format == TPictureFormat::Jpg) return; // lossy by design
    // Both sides are converted to ARGB32 so their pixel values share one layout; a BMP read back
    // as RGB32, for example, then compares with alpha 0xFF.
    const QImage expected = Expected(written, format).convertToFormat(QImage::Format_ARGB32);
    const QImage got = read.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            const QRgb a = expected.pixel(x, y), b = got.pixel(x, y);
            // Fully transparent pixels carry no colour worth comparing.
            if (a != b && (qAlpha(a) != 0 || qAlpha(b) != 0))
                throw std::runtime_error("a " + name + " picture reads back with other pixels");
        }
}

} // namespace

QByteArray EncodePicture(const QImage& picture, TPictureFormat format) {
    QImage written;
    QByteArray bytes;
    switch (format) {
    case TPictureFormat::Png:
        written = picture.convertToFormat(QImage::Format_ARGB32);
        bytes = WithQt(written, "png", -1);
        break;
    case TPictureFormat::Gif:
        // GIF keeps the original picture here because Expected does the palette reduction itself
        // when checking.
        written = picture;
        bytes = EncodeGif(picture);
        break;
    case TPictureFormat::Bmp:
        written = OnBlack(picture);
        bytes = WithQt(written, "bmp", -1);
        break;
    case TPictureFormat::Jpg:
        written = OnBlack(picture);
        bytes = WithQt(written, "jpg", JpegQuality);
        break;
    }
    // The check runs against the image that was actually encoded, so a BMP is compared with its
    // black-backed copy.
    CheckReadsBack(bytes, written, format);
    return bytes;
}
