# The two commands that matter:  make demo  and  make test.
# Each installs what is missing first (Debian; root or sudo), then builds.
BUILD ?= build
DIST ?= dist
JOBS ?= 2
CMAKE_FLAGS ?= -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-mingw32.cmake -DFERRO_WERROR=ON

.PHONY: all kit deps configure build-tests test demo clean format lint bench-locator bench-migrate

all: kit

deps:
	@tools/install-deps

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

# The shipped binaries and the sample distribution, copied into dist/.
kit: configure
	cmake --build $(BUILD) --target kit -j $(JOBS)
	cmake --install $(BUILD) --prefix $(DIST) >/dev/null
	@echo "Kit built in $(DIST)/"

build-tests: kit
	cmake --build $(BUILD) -j $(JOBS)

test: build-tests lint
	tests/run-tests $(BUILD)

demo: kit
	sample/demo $(BUILD) $(DIST)

# Benchmarks (not tests): figures in the README.
bench-locator: build-tests
	tests/installsupport/bench-locator $(BUILD)

MIGRATE_SIZES ?= 100 200 400 800
bench-migrate: build-tests
	tests/harness/wine-run $(BUILD) $(CURDIR)/$(BUILD)/bin/migrate_bench.exe $(MIGRATE_SIZES)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Static analysis of the product code (part of make test).
lint: deps
	cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability \
	  --platform=win32A --suppress=missingIncludeSystem --suppress=cstyleCast -D_WIN32 choice launcher installsupport

clean:
	rm -rf $(BUILD) $(DIST)
