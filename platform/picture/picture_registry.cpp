/*
 * Keeps the picture formats in one list, in order of registration. Create() searches it from the
 * back, so a later entry hides an earlier one of the same class name.
 */
#include "picture/picture_registry.h"

#include <algorithm>
#include <utility>

PictureRegistry& PictureRegistry::Instance()
{
    static PictureRegistry registry;
    return registry;
}

void PictureRegistry::Register(const QString& extension, const QString& description,
                               const QString& className, Factory factory)
{
    entries_.push_back(Entry{extension.toLower(), description, className, std::move(factory)});
}

void PictureRegistry::UnregisterClass(const QString& className)
{
    std::erase_if(entries_, [&](const Entry& entry) { return entry.className == className; });
}

std::unique_ptr<TGraphic> PictureRegistry::Create(const QString& className) const
{
    const auto found = std::find_if(entries_.rbegin(), entries_.rend(), [&](const Entry& entry) {
        return entry.className.compare(className, Qt::CaseSensitive) == 0;
    });
    // An entry with an empty factory also gives nullptr; an older entry of that name is not tried.
    if (found == entries_.rend() || !found->factory) {
        return nullptr;
    }
    return found->factory();
}
