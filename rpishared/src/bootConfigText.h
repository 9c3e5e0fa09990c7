// Plain text edits of the boot configuration, the way the peripheral switches are made: no parsing
// of the file, only substitutions of fixed texts.
#pragma once

#include <string>

namespace rpi::bootconfig {

// Deletes every occurrence of `what`, searching again from the start after each deletion, so an
// occurrence formed by a deletion goes too.
void removeAll(std::string& text, const std::string& what);

// Puts `by` in place of `what` until `what` no longer occurs, searching from the start each time.
// `by` must not contain `what`.
void replaceAll(std::string& text, const std::string& what, const std::string& by);

// Puts `by` in place of the first occurrence of `what`, if any.
void replaceFirst(std::string& text, const std::string& what, const std::string& by);

// Makes every form of the switch `key` ("key=on", "key=off", commented out or not) the single
// uncommented form "key=" + value.
void setSwitch(std::string& text, const std::string& key, const std::string& value);

// Deletes empty lines: while two line breaks stand in a row, one of them goes.
void removeEmptyLines(std::string& text);

bool contains(const std::string& text, const std::string& what);

}  // namespace rpi::bootconfig
