// The component keeps Windows virtual-key numbers as its key codes (hosts compare
// OnKeyDown's code with them); Qt key events are translated here.
#pragma once

#include <cstdint>

class QKeyEvent;

//! Windows virtual-key numbers the component itself looks at.
namespace VirtualKey {
constexpr std::uint16_t Back = 0x08;
constexpr std::uint16_t Tab = 0x09;
constexpr std::uint16_t Return = 0x0D;
constexpr std::uint16_t Escape = 0x1B;
constexpr std::uint16_t Space = 0x20;
constexpr std::uint16_t Prior = 0x21; //!< page up
constexpr std::uint16_t Next = 0x22; //!< page down
constexpr std::uint16_t End = 0x23;
constexpr std::uint16_t Home = 0x24;
constexpr std::uint16_t Left = 0x25;
constexpr std::uint16_t Up = 0x26;
constexpr std::uint16_t Right = 0x27;
constexpr std::uint16_t Down = 0x28;
constexpr std::uint16_t Delete = 0x2E;
constexpr std::uint16_t Add = 0x6B; //!< keypad plus
constexpr std::uint16_t Subtract = 0x6D; //!< keypad minus
} // namespace VirtualKey

//! Virtual-key number of a Qt key (with its keypad modifier); 0 when it has none.
std::uint16_t QtKeyToVirtualKey(int qtKey, bool keypad);
//! Virtual-key number of a key event; 0 when it has none.
std::uint16_t VirtualKeyOf(const QKeyEvent* event);
