// Owned bytes with a size. A copy allocates exactly the bytes it holds; a move hands them over, so
// large frames travel through the transport's queues without being duplicated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace connector {
namespace common {

class DataBuffer {
public:
    DataBuffer() = default;
    // Copies `size` bytes from `data`. Throws std::runtime_error "Out of memory!" when the bytes
    // cannot be allocated.
    DataBuffer(const void* data, std::size_t size);
    explicit DataBuffer(const std::string& text) : DataBuffer(text.data(), text.size()) {}

    DataBuffer(const DataBuffer& other);
    DataBuffer& operator=(const DataBuffer& other);
    DataBuffer(DataBuffer&& other) noexcept;
    DataBuffer& operator=(DataBuffer&& other) noexcept;
    ~DataBuffer() = default;

    const std::uint8_t* data() const { return _data.get(); }
    std::uint8_t* data() { return _data.get(); }
    std::size_t size() const { return _size; }
    std::size_t capacity() const { return _capacity; }
    bool empty() const { return _size == 0; }

private:
    std::unique_ptr<std::uint8_t[]> _data;
    std::size_t _capacity = 0;
    std::size_t _size = 0;
};

}  // namespace common
}  // namespace connector
