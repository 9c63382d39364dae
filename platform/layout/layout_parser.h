#pragma once

#include <QByteArray>
#include <string>
#include <utility>
#include <vector>

#include "layout/layout_value.h"

// One object of a stored layout: the window or one of its components,
// with its properties in stored order and the objects it contains.
struct LayoutObject {
    std::string name;
    std::string className;
    std::vector<std::pair<std::string, LayoutValue>> properties;
    std::vector<LayoutObject> children;
};

// Reads the text form of a window layout:
//
//   object Form1: TForm1
//     Caption = 'Мельтешок'        (UTF-8 text in quotes, '' for a quote)
//     Left = 192                   (a whole number)
//     Scaled = True                (a name)
//     Font.Style = []              (a set of names)
//     Picture.Data = { 0A54... }   (binary data in hexadecimal)
//     object btnStart: TButton
//       ...
//     end
//   end
//
// Anything else raises EReadError naming the line.
class LayoutParser {
public:
    static LayoutObject Parse(const QByteArray& text);
};
