# The front door: `make demo` runs the system on this machine, `make test` runs every test.
# Build trees live under build/ (one per flavour) so the sanitizer and release builds never mix.

JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
BUILD_DIR   ?= build
TEST_DIR    := $(BUILD_DIR)/test
RELEASE_DIR := $(BUILD_DIR)/release
# The benchmarks start programs with the end-to-end tests' process helpers, so their tree keeps them.
BENCH_DIR   := $(BUILD_DIR)/bench
PACKAGES    := $(shell grep -v '^\s*\#' cmake/debian-packages.txt | grep -v '^\s*$$')

.PHONY: deps test demo bench release clean format

# Installs the Debian packages of cmake/debian-packages.txt that are missing.
deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -z "$$missing" ]; then exit 0; fi; \
	if [ "$$(id -u)" != 0 ]; then \
	  echo "Missing packages. Install them as root with:"; \
	  echo "  apt-get update && apt-get install -y --no-install-recommends$$missing"; \
	  exit 1; \
	fi; \
	echo "Installing:$$missing"; \
	export DEBIAN_FRONTEND=noninteractive; \
	apt-get update -q && apt-get install -y -q --no-install-recommends $$missing

test: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DZK_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

release: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DZK_SANITIZE=OFF -DZK_BUILD_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

demo: release
	ZK_BUILD=$(RELEASE_DIR) tools/demo/run-demo.sh

bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DZK_SANITIZE=OFF -DZK_BUILD_TESTS=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	ZK_BUILD=$(BENCH_DIR) bench/run-benchmarks.sh

format:
	find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
