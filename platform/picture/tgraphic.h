#pragma once

class QByteArray;
class QPainter;
class QPoint;

// The graphic a picture holds: one picture format (so far only JPEG).
// A graphic is made by the picture registry from its class name.
class TGraphic {
public:
    TGraphic() = default;
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;
    virtual ~TGraphic();

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // True when the graphic holds no picture.
    virtual bool Empty() const = 0;

    // Takes the graphic's data (for JPEG: the file's bytes).  May throw.
    virtual void LoadFromBytes(const QByteArray& data) = 0;
    // Draws the graphic with its top-left corner at topLeft.  May throw.
    virtual void Draw(QPainter& painter, const QPoint& topLeft) = 0;
};
