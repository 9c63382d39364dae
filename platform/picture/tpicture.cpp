/*
 * Reads and writes the stored form of a picture and forwards drawing to the graphic it holds.
 * LoadFromStoredData checks all the lengths before it asks the PictureRegistry for a graphic by
 * class name, then hands that graphic the data bytes. MakeStoredData builds the same layout, so
 * its blobs pass those length checks. A format has to be registered before its pictures are
 * loaded.
 */
#include "picture/tpicture.h"

#include <cstdint>
#include <string>
#include <utility>

#include "picture/picture_registry.h"
#include "platform_errors.h"

TPicture::TPicture() = default;
TPicture::~TPicture() = default;
TPicture::TPicture(TPicture&&) noexcept = default;
TPicture& TPicture::operator=(TPicture&&) noexcept = default;

namespace {

constexpr qsizetype kLengthFieldSize = 4;

[[noreturn]] void RaiseMalformed(const std::string& detail)
{
    throw EReadError("Stored picture is malformed: " + detail);
}

}  // namespace

void TPicture::LoadFromStoredData(const QByteArray& blob)
{
    // Dropped first, so every error or early return below leaves the picture empty.
    graphic_.reset();

    if (blob.isEmpty()) {
        RaiseMalformed("it has no bytes");
    }
    // Goes through unsigned char because plain char may be signed: a length of 200 would otherwise
    // read as -56.
    const auto nameLength = static_cast<qsizetype>(static_cast<unsigned char>(blob[0]));
    qsizetype position = 1;
    if (blob.size() - position < nameLength) {
        RaiseMalformed("the class name runs past the end (" + std::to_string(nameLength) +
                       " bytes announced, " + std::to_string(blob.size() - position) + " left)");
    }
    const QString className = QString::fromLatin1(blob.constData() + position, nameLength);
    position += nameLength;

    if (blob.size() - position < kLengthFieldSize) {
        RaiseMalformed("the data length of \"" + className.toStdString() + "\" is cut short");
    }
    std::uint32_t dataLength = 0;
    // Runs from the highest byte down because the lowest is stored first: 10 27 00 00 (hex) builds
    // up to 0x2710, which is 10000.
    for (int i = kLengthFieldSize - 1; i >= 0; --i) {
        dataLength = (dataLength << 8) | static_cast<unsigned char>(blob[position + i]);
    }
    position += kLengthFieldSize;

    const auto left = static_cast<std::uint64_t>(blob.size() - position);
    if (dataLength > left) {
        RaiseMalformed("the data of \"" + className.toStdString() + "\" runs past the end (" +
                       std::to_string(dataLength) + " bytes announced, " + std::to_string(left) +
                       " left)");
    }
    if (dataLength < left) {
        RaiseMalformed(std::to_string(left - dataLength) + " bytes follow the data of \"" +
                       className.toStdString() + "\"");
    }

    std::unique_ptr<TGraphic> graphic = PictureRegistry::Instance().Create(className);
    if (!graphic) {
        return;  // a format this program does not know: the picture stays empty
    }
    // Loads through the local pointer: if this raises, the new graphic is destroyed and graphic_
    // stays null.
    graphic->LoadFromBytes(blob.mid(position));
    graphic_ = std::move(graphic);
}

QByteArray TPicture::MakeStoredData(const QString& className, const QByteArray& data)
{
    const QByteArray name = className.toLatin1();
    if (name.size() > 255) {
        throw EReadError("Picture class name is longer than 255 bytes");
    }
    // Checked before the cast below, which would silently drop the upper bits of a larger size.
    if (static_cast<std::uint64_t>(data.size()) > UINT32_MAX) {
        throw EReadError("Picture data is longer than 4 GiB");
    }
    const auto length = static_cast<std::uint32_t>(data.size());

    QByteArray blob;
    blob.reserve(1 + name.size() + kLengthFieldSize + data.size());
    blob.append(static_cast<char>(name.size()));
    blob.append(name);
    for (int i = 0; i < kLengthFieldSize; ++i) {
        blob.append(static_cast<char>((length >> (8 * i)) & 0xFF));
    }
    blob.append(data);
    return blob;
}

void TPicture::Draw(QPainter& painter, const QPoint& topLeft)
{
    if (graphic_) {
        graphic_->Draw(painter, topLeft);
    }
}
