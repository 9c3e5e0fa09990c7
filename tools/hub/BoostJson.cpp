// Boost.JSON's compiled part, header-only style: Debian ships its headers with Boost 1.81 but no
// library to link. Only this unit may include src.hpp.
#include <boost/json/src.hpp>
