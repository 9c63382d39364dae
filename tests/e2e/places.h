#pragma once

#include <QPoint>
#include <QRect>

// Where things are in the game window's client area.  The clock is frozen
// at 12:00:00.000, so every tick puts the horse on cell 7 and the jumping
// button on cell 3.
namespace places {

inline constexpr QPoint kStart{92, 404};
inline constexpr QPoint kClose{436, 404};
inline constexpr QPoint kHorseOnCell7{225 + 36, 225 + 28};

// The horse where the layout puts it, before the first jump: its picture,
// drawn whole (assets/horse.jpg, 73 x 57).
inline constexpr QRect kHorseAtRest{200, 176, 73, 57};

// Inside the start button, clear of its border.
inline constexpr QRect kStartFace{52, 388, 81, 33};
// Inside the pause button, clear of its border.
inline constexpr QRect kPauseFace{196, 388, 65, 33};
// Inside the jumping button where the layout puts it.
inline constexpr QRect kJumperAtRest{68, 132, 73, 49};
// Inside the jumping button on cell 3 (15, 115), clear of its border.
inline constexpr QRect kJumperOnCell3{19, 119, 73, 49};
// The part of that which the button at rest does not cover: a button face
// there means a tick has moved it.
inline constexpr QRect kJumperOnCell3Only{19, 119, 40, 49};

}  // namespace places
