#pragma once

// The captions the game rules give the jumping button (UTF-8).
namespace captions {
inline constexpr const char kGetResting[] = "Мельтешок";
inline constexpr const char kGetPaused[] = "Пауза";
inline constexpr const char kGetFrozen[] = "Лови коня!";
inline constexpr const char kGetCaught[] = "Браво!";
}  // namespace captions
