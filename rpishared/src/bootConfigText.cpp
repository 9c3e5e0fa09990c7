// Text edits of the boot configuration.
#include "bootConfigText.h"

namespace rpi::bootconfig {

void removeAll(std::string& text, const std::string& what) {
    replaceAll(text, what, "");
}

void replaceAll(std::string& text, const std::string& what, const std::string& by) {
    if (what.empty() || by.find(what) != std::string::npos) {
        return;  // would never end
    }
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what)) {
        text.replace(at, what.size(), by);
    }
}

void replaceFirst(std::string& text, const std::string& what, const std::string& by) {
    const size_t at = text.find(what);
    if (at != std::string::npos) {
        text.replace(at, what.size(), by);
    }
}

namespace {

// Replaces every occurrence, going on after the text just put in.
void replaceEach(std::string& text, const std::string& what, const std::string& by) {
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + by.size())) {
        text.replace(at, what.size(), by);
    }
}

}  // namespace

void setSwitch(std::string& text, const std::string& key, const std::string& value) {
    const std::string wanted = key + "=" + value;
    // The order matters: the uncommented forms are rewritten first, which also rewrites the tail of
    // a commented line, whose "#" the last two steps then drop.
    for (const std::string& form :
         {key + "=on", key + "=off", "#" + key + "=on", "#" + key + "=off"}) {
        replaceEach(text, form, wanted);
    }
}

void removeEmptyLines(std::string& text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        if (c == '\n' && !kept.empty() && kept.back() == '\n') {
            continue;
        }
        kept.push_back(c);
    }
    text.swap(kept);
}

bool contains(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

}  // namespace rpi::bootconfig
