#pragma once

#include <QByteArray>
#include <QStringList>
#include <string>
#include <variant>

// One property value of a stored window layout: a number, a quoted text,
// a name (an identifier such as True, clWhite or btnStartClick), a set of
// names in brackets, or binary data in braces.
class LayoutValue {
public:
    struct Name { std::string text; };
    struct Set { std::vector<std::string> names; };

    LayoutValue() = default;
    explicit LayoutValue(long long v) : value_(v) {}
    explicit LayoutValue(std::string text) : value_(std::move(text)) {}
    explicit LayoutValue(Name n) : value_(std::move(n)) {}
    explicit LayoutValue(Set s) : value_(std::move(s)) {}
    explicit LayoutValue(QByteArray data) : value_(std::move(data)) {}

    // Each raises EReadError "Invalid property value" when the value is of
    // another kind.
    int AsInt() const;
    // A whole number from least to most.
    int AsInt(int least, int most) const;
    bool AsBool() const;  // True or False
    const std::string& AsText() const;
    const std::string& AsName() const;
    const std::vector<std::string>& AsSet() const;
    const QByteArray& AsData() const;

private:
    std::variant<std::monostate, long long, std::string, Name, Set, QByteArray> value_;
};
