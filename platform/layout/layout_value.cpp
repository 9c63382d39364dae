/*
 * Gives a value out only as the kind it was stored as: get_if returns null for any other kind, and
 * that becomes the error. The accessors returning references point into the value itself, so these
 * last no longer than it does.
 */
#include "layout/layout_value.h"

#include <limits>

#include "platform_errors.h"

namespace {

[[noreturn]] void Invalid() { throw EReadError("Invalid property value"); }

}  // namespace

int LayoutValue::AsInt() const
{
    const long long* v = std::get_if<long long>(&value_);
    // The parser accepts twelve digits, so 3000000000 can be stored but is refused here, not cut
    // down.
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        Invalid();
    return static_cast<int>(*v);
}

int LayoutValue::AsInt(int least, int most) const
{
    const int v = AsInt();
    if (v < least || v > most)
        Invalid();
    return v;
}

bool LayoutValue::AsBool() const
{
    // Booleans are stored as names, so a number or a quoted 'True' already fails in AsName().
    const std::string& name = AsName();
    if (name == "True")
        return true;
    if (name != "False")
        Invalid();
    return false;
}

const std::string& LayoutValue::AsText() const
{
    const std::string* v = std::get_if<std::string>(&value_);
    if (!v)
        Invalid();
    return *v;
}

const std::string& LayoutValue::AsName() const
{
    const Name* v = std::get_if<Name>(&value_);
    if (!v)
        Invalid();
    return v->text;
}

const std::vector<std::string>& LayoutValue::AsSet() const
{
    const Set* v = std::get_if<Set>(&value_);
    if (!v)
        Invalid();
    return v->names;
}

const QByteArray& LayoutValue::AsData() const
{
    const QByteArray* v = std::get_if<QByteArray>(&value_);
    if (!v)
        Invalid();
    return *v;
}
