// Owned byte buffers of the transport; allocation failures become the "Out of memory!" error the
// callers expect instead of std::bad_alloc.
#include "connector/common/DataBuffer.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace connector {
namespace common {

namespace {

std::unique_ptr<std::uint8_t[]> allocateExactly(std::size_t size) {
    // Size 0 gives a null pointer without allocating. The nothrow new lets a failed allocation be
    // turned into the runtime_error below.
    if (size == 0) {
        return nullptr;
    }
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size]);
    if (!bytes) {
        throw std::runtime_error("Out of memory!");
    }
    return bytes;
}

}  // namespace

DataBuffer::DataBuffer(const void* data, std::size_t size)
    : _data(allocateExactly(size)), _capacity(size), _size(size) {
    // Skipped for size 0, where _data is null and memcpy must not be given it.
    if (size != 0) {
        std::memcpy(_data.get(), data, size);
    }
}

// The copy's capacity is the source's size, not its capacity.
DataBuffer::DataBuffer(const DataBuffer& other) : DataBuffer(other.data(), other.size()) {}

DataBuffer& DataBuffer::operator=(const DataBuffer& other) {
    if (this != &other) {
        // Copying into a temporary first means an allocation failure throws before *this is
        // touched.
        DataBuffer copy(other);
        *this = std::move(copy);
    }
    return *this;
}

DataBuffer::DataBuffer(DataBuffer&& other) noexcept
    : _data(std::move(other._data)), _capacity(other._capacity), _size(other._size) {
    // The moved-from buffer is left empty: null data, and capacity and size 0.
    other._capacity = 0;
    other._size = 0;
}

DataBuffer& DataBuffer::operator=(DataBuffer&& other) noexcept {
    if (this != &other) {
        // Assigning the unique_ptr frees this buffer's previous bytes.
        _data = std::move(other._data);
        _capacity = other._capacity;
        _size = other._size;
        other._capacity = 0;
        other._size = 0;
    }
    return *this;
}

}  // namespace common
}  // namespace connector
