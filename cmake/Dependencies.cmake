# Every system library the tree links, found once. Packages come from cmake/debian-packages.txt.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(NANOMSG REQUIRED IMPORTED_TARGET nanomsg)
pkg_check_modules(GPIOD REQUIRED IMPORTED_TARGET libgpiod)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
find_package(json-c CONFIG REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(Poco REQUIRED COMPONENTS Foundation JSON Net NetSSL Crypto Util)
find_package(Boost 1.81 CONFIG REQUIRED COMPONENTS system filesystem regex thread log log_setup date_time chrono atomic)

if(ZK_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ZK_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
