#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "picture/tgraphic.h"

// The registry of picture formats: which graphic class reads which file
// extension.  One per process.  A stored picture names its graphic's class,
// and the registry makes a graphic of that class.
class PictureRegistry {
public:
    using Factory = std::function<std::unique_ptr<TGraphic>()>;

    struct Entry {
        QString extension;    // lower-case, without the dot: "jpg"
        QString description;  // "JPEG Image File"
        QString className;    // "TJPEGImage"
        Factory factory;
    };

    static PictureRegistry& Instance();

    PictureRegistry(const PictureRegistry&) = delete;
    PictureRegistry& operator=(const PictureRegistry&) = delete;

    // Adds an entry after all others; the extension is stored lower-case.
    void Register(const QString& extension, const QString& description,
                  const QString& className, Factory factory);
    // Removes every entry whose class name is exactly className.
    void UnregisterClass(const QString& className);

    // The entries in the order they were registered.
    const std::vector<Entry>& Entries() const { return entries_; }

    // Makes a graphic of the class named exactly (case-sensitively)
    // className, using the most recently registered entry of that name.
    // Returns nullptr when no entry has that name.
    std::unique_ptr<TGraphic> Create(const QString& className) const;

private:
    PictureRegistry() = default;

    std::vector<Entry> entries_;
};
