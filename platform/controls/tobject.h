#pragma once

#include <functional>

// The root of the layer's classes: what an event handler is handed as the
// object that raised the event.
class TObject {
public:
    virtual ~TObject() = default;
};

// An event handler: takes the object that raised the event.
using TNotifyEvent = std::function<void(TObject* sender)>;
