// Fixed-width scalar names used throughout the IO server, so request layouts read as the wire does.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t uint8_T;
typedef int8_t int8_T;
typedef uint16_t uint16_T;
typedef int16_t int16_T;
typedef uint32_t uint32_T;
typedef int32_t int32_T;
typedef double real_T;
typedef double real64_T;
typedef float real32_T;
typedef uint8_t boolean_T;
typedef char char_T;

// Opaque driver handle kept in the peripheral-to-handle maps; null (0) means "not open".
typedef void* ZK_Handle_Type;
