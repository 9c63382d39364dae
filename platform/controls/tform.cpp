/*
 * Builds a window from a stored layout and runs it afterwards. Reading calls SetProperty, which
 * applies some values at once and records others; FinishLoading then attaches the menu, scales
 * everything to the screen, sizes the window and links the tab order. Fields are bound next, and
 * OnCreate runs last. Later, resizing places the menu bar and client area again, and closing
 * either ends the program or hides the window.
 */
#include "controls/tform.h"

#include <QCloseEvent>
#include <algorithm>
#include <QFile>
#include <QMenuBar>

#include "controls/form_client.h"
#include "controls/layout_reader.h"
#include "controls/tapplication.h"
#include "controls/tbutton.h"
#include "controls/tcontrol.h"
#include "controls/timage.h"
#include "controls/tmain_menu.h"
#include "layout/color_names.h"
#include "picture/icon_data.h"
#include "platform_errors.h"
#include "system/screen_metrics.h"

TForm::TForm(TComponent* owner)
    : QWidget(nullptr), TComponent(owner), client_(new FormClient(this)),
      color_(ColorNames::ToColor("clBtnFace"))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    // The stored height is negative (-11 at first) and the font is asked for by its positive size,
    // 11.
    setFont(ScreenMetrics::LayoutFont(fontName_, -fontHeight_));
}

// Left to the base destructor, the components would go after images_ had been destroyed, and each
// picture's destructor still calls RemoveImage on this window.
TForm::~TForm()
{
    // The components go first, while the window they live in still stands.
    DestroyComponents();
}

QWidget* TForm::Client() const { return client_; }
int TForm::ClientWidth() const { return client_->width(); }
int TForm::ClientHeight() const { return client_->height(); }

void TForm::InvalidateClient(const QRect& rect) { client_->update(rect); }

void TForm::CancelMode() { client_->CancelPress(); }

TImage* TForm::ImageAt(const QPoint& point) const
{
    // Searches from the newest picture back. Where two overlap, the later one wins, but if it is
    // disabled the earlier one is found.
    for (auto it = images_.rbegin(); it != images_.rend(); ++it) {
        if ((*it)->Enabled() && (*it)->BoundsRect().contains(point))
            return *it;
    }
    return nullptr;
}

void TForm::Close()
{
    TApplication* app = TApplication::Instance();
    if (app && app->MainForm() == this)
        app->Terminate();
    else
        hide();
}

void TForm::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps Qt from hiding the window itself; Close decides between ending the
    // program and hiding.
    event->ignore();
    Close();
}

void TForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceBars();
}

int TForm::MenuHeight(int width) const
{
    if (!menu_)
        return 0;
    const int height = menu_->Bar()->heightForWidth(width);
    // Qt gives a negative height when the widget's height does not depend on its width; the size
    // hint serves then.
    return height >= 0 ? height : menu_->Bar()->sizeHint().height();
}

void TForm::PlaceBars()
{
    const int top = MenuHeight(width());
    if (menu_)
        menu_->Bar()->setGeometry(0, 0, width(), top);
    // A window shorter than its menu bar gets an empty client area, not a negative height: 15
    // pixels under a 20-pixel bar gives 0.
    client_->setGeometry(0, top, width(), std::max(0, height() - top));
}

// Caption, place and icon act at once. Client size, font, menu name and design metrics are only
// recorded, because FinishLoading needs them together, whatever order they were stored in.
void TForm::SetProperty(const std::string& name, const LayoutValue& value)
{
    if (name == "Caption") {
        setWindowTitle(QString::fromStdString(value.AsText()));
    } else if (name == "Left") {
        move(value.AsInt(TControl::kLeastCoordinate, TControl::kMostCoordinate), y());
    } else if (name == "Top") {
        move(x(), value.AsInt(TControl::kLeastCoordinate, TControl::kMostCoordinate));
    } else if (name == "ClientWidth") {
        clientSize_.setWidth(value.AsInt(TControl::kLeastCoordinate, TControl::kMostCoordinate));
    } else if (name == "ClientHeight") {
        clientSize_.setHeight(value.AsInt(TControl::kLeastCoordinate, TControl::kMostCoordinate));
    } else if (name == "Color") {
        color_ = ColorNames::ToColor(value.AsName());
    } else if (name == "Font.Name") {
        fontName_ = QString::fromStdString(value.AsText());
    } else if (name == "Font.Height") {
        fontHeight_ = value.AsInt(TControl::kLeastCoordinate, TControl::kMostCoordinate);
    } else if (name == "Font.Color") {
        ColorNames::ToColor(value.AsName());
    } else if (name == "Font.Charset") {
        if (value.AsName() != "DEFAULT_CHARSET")
            throw EReadError("Invalid property value");
    } else if (name == "Font.Style") {
        if (!value.AsSet().empty())
            throw EReadError("Invalid property value");
    } else if (name == "Icon.Data") {
        setWindowIcon(IconData::ToIcon(value.AsData()));
    } else if (name == "Menu") {
        menuName_ = value.AsName();
    } else if (name == "PixelsPerInch") {
        designPixelsPerInch_ = value.AsInt(1, TControl::kMostCoordinate);
    } else if (name == "TextHeight") {
        designTextHeight_ = value.AsInt(1, TControl::kMostCoordinate);
    } else if (name == "OldCreateOrder" || name == "AutoScroll") {
        if (value.AsBool())
            throw EReadError("Invalid property value");  // only the modern order, never scroll bars
    } else {
        TComponent::SetProperty(name, value);
    }
}

void TForm::SetEvent(const std::string& name, TNotifyEvent handler)
{
    BindEvent(name, "OnCreate", std::move(handler), onCreate_);
}

TNotifyEvent TForm::MethodAddress(const std::string&) { return nullptr; }

void TForm::LoadLayout(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError("Resource " + resource.toStdString() + " not found");
    LoadLayoutText(file.readAll());
}

void TForm::MissingField(const char* name) const
{
    throw EReadError("Field " + Name() + "." + name + " not found");
}

void TForm::LoadLayoutText(const QByteArray& text)
{
    LayoutReader(*this).Read(text);
    // The order matters: OnCreate must find the layout scaled and the fields filled. Errors from
    // these first steps pass to the caller, while one from OnCreate is reported by the guard.
    FinishLoading();
    BindFields();
    if (onCreate_)
        TApplication::Guard([this] { onCreate_(this); });
}

void TForm::FinishLoading()
{
    // The menu comes first because the window height includes its bar, and scaling comes before
    // resizing because it changes clientSize_. A 400 by 300 client area under a 20-pixel bar makes
    // a 400 by 320 window.
    ResolveMenu();
    ScaleToScreen();
    resize(clientSize_.width(), clientSize_.height() + MenuHeight(clientSize_.width()));
    // Called directly because Qt holds back the resize event of a hidden window until it is shown.
    PlaceBars();

    // The tab order: the buttons by their TabOrder.
    std::vector<TButton*> buttons;
    for (TComponent* c : Components()) {
        if (auto* b = dynamic_cast<TButton*>(c))
            buttons.push_back(b);
    }
    // Stable, so buttons with equal TabOrder keep their creation order; one with no stored order
    // has -1 and goes before 0.
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](TButton* a, TButton* b) { return a->TabOrder() < b->TabOrder(); });
    for (std::size_t i = 1; i < buttons.size(); ++i)
        QWidget::setTabOrder(buttons[i - 1], buttons[i]);
}

void TForm::ResolveMenu()
{
    if (menuName_.empty())
        return;
    // This waits until reading is over, since the menu may be stored after the property that names
    // it. A component of another class counts as not found.
    menu_ = dynamic_cast<TMainMenu*>(FindComponent(menuName_));
    if (!menu_)
        throw EReadError("Error reading " + Name() + ".Menu: Invalid property value");
    menu_->Bar()->setParent(this);
    // Changing a widget's parent hides it, so the bar has to be shown again.
    menu_->Bar()->show();
}

// The layout was designed at `designPixelsPerInch_` with a text height of
// `designTextHeight_`.  The font follows the screen's density; where the
// text height measured with it differs, every edge and the client size
// grow or shrink by measured / designed.
void TForm::ScaleToScreen()
{
    const int ppi = ScreenMetrics::PixelsPerInch();
    if (ppi != designPixelsPerInch_)
        fontHeight_ = ScreenMetrics::MulDiv(fontHeight_, ppi, designPixelsPerInch_);
    const QFont font = ScreenMetrics::LayoutFont(fontName_, std::abs(fontHeight_));
    setFont(font);
    const int measured = ScreenMetrics::TextHeight(font);
    if (measured == designTextHeight_)
        return;
    // In 64 bits, and within the sizes a widget can take: a huge font can
    // scale an edge past what an int holds.
    auto scale = [&](qint64 v) {
        const qint64 p = v * measured;
        // Divides by the design height, rounding to the nearest whole number with halves away from
        // zero, and the sign is put back below. Measured 16 against designed 13 takes 100 to 123
        // and -100 to -123.
        const qint64 r = (std::abs(p) * 2 + designTextHeight_) / (2 * qint64(designTextHeight_));
        return int(std::clamp<qint64>(p < 0 ? -r : r, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    };
    for (TComponent* c : Components()) {
        if (auto* control = dynamic_cast<TControl*>(c)) {
            const QRect r = control->BoundsRect();
            const int left = scale(r.left());
            const int top = scale(r.top());
            // Scales the far edge, not the width, so that controls that touch still touch. At
            // 16/13, left 10 and width 10 give edges 12 and 25, and a neighbour at 20 also starts
            // at 25. The sum is widened first so it cannot overflow an int.
            const int right = scale(qint64(r.left()) + r.width());
            const int bottom = scale(qint64(r.top()) + r.height());
            control->SetBoundsRect(QRect(left, top, right - left, bottom - top));
        }
    }
    clientSize_ = QSize(scale(clientSize_.width()), scale(clientSize_.height()));
}
