#pragma once

#include <memory>

#include <QByteArray>
#include <QString>

#include "picture/tgraphic.h"

class QPainter;
class QPoint;

// A picture on a window: optionally holds one graphic (so far a JPEG).
//
// In a stored window layout a picture is kept as:
//   1 byte          N, the length of the graphic's class name
//   N bytes         the class name, e.g. "TJPEGImage" (Latin-1)
//   4 bytes         the data length L, a 32-bit little-endian integer
//   L bytes         the graphic's data (for JPEG: the file's bytes)
// and nothing after that.
class TPicture {
public:
    TPicture();
    ~TPicture();
    TPicture(TPicture&&) noexcept;
    TPicture& operator=(TPicture&&) noexcept;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // Reads the stored form.  A class no registered format has leaves the
    // picture empty, without error.  Raises EReadError when the blob is
    // malformed, and passes on what the graphic raises while loading (the
    // picture is then empty).
    void LoadFromStoredData(const QByteArray& blob);

    // The stored form of a graphic of class className with the given data.
    // Raises EReadError if the class name is longer than 255 bytes or the data
    // longer than a 32-bit length can say.
    static QByteArray MakeStoredData(const QString& className, const QByteArray& data);

    bool Empty() const { return !graphic_ || graphic_->Empty(); }
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }
    TGraphic* Graphic() const { return graphic_.get(); }

    // Draws the graphic with its top-left corner at topLeft; nothing when
    // empty.  Passes on what the graphic raises.
    void Draw(QPainter& painter, const QPoint& topLeft);

private:
    std::unique_ptr<TGraphic> graphic_;
};
