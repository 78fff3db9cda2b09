# The two commands that matter:  make demo  and  make test.
# Each installs what is missing first (Debian; root or sudo), then builds.
#
# Two builds of the same sources: i686 is the shipped kit (PE32, in dist/), x86_64 the same
# kit as PE32+ (in dist/x86_64/), which 64-bit Wine runs on machines that run no 32-bit
# programs. Each has a build folder of its own under $(BUILD)/. `make` builds the shipped
# kit; `make ARCH=x86_64` the other one. `make test` and `make demo` decide first which
# build this machine can run (tools/kit-arch); ARCH=i686 or ARCH=x86_64 forces one.
BUILD ?= build
DIST ?= dist
JOBS ?= 2
ARCH ?=
CMAKE_FLAGS ?= -DFERRO_WERROR=ON
# This make's own calls of itself would name every folder they enter and leave.
MAKEFLAGS += --no-print-directory

# $(call dist_dir,<arch>): where `make` puts that build's kit.
dist_dir = $(if $(filter i686,$(1)),$(DIST),$(DIST)/$(1))
KIT_ARCH := $(or $(ARCH),i686)

# The decision comes before anything else runs, and its sentence is the first line printed.
ifneq ($(filter test demo bench-locator bench-migrate,$(MAKECMDGOALS)),)
RUN_FOR := $(if $(filter test,$(MAKECMDGOALS)),test,$(if $(filter demo,$(MAKECMDGOALS)),demo,bench))
RUN_ARCH := $(shell tools/kit-arch --for $(RUN_FOR) $(ARCH))
ifeq ($(RUN_ARCH),)
$(error stopped: see the line above)
endif
ifeq ($(ARCH),)
# Where both can run, both are tested, so that each stays green wherever CI runs.
TEST_ARCHES := $(if $(filter i686,$(RUN_ARCH)),i686 x86_64,x86_64)
UNRUN_ARCHES := $(if $(filter i686,$(RUN_ARCH)),,i686)
else
TEST_ARCHES := $(ARCH)
UNRUN_ARCHES :=
endif
endif

.PHONY: all kit test demo clean format lint sizes bench-locator bench-migrate sign check-signed

all: kit

kit: kit-$(KIT_ARCH)

# A build folder is configured again whenever the flags it was configured with change. Its
# builds run under Ninja: its check that a whole build folder is up to date costs 0.3 s of CPU
# where Make's costs 2 s, and it takes each source's headers from the compiler instead of
# scanning them again. A folder that an older checkout configured for Make is configured
# anew (CMake keeps one generator a folder).
configure-%:
	@tools/install-deps build-$*
	@flags="-G Ninja -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-$*.cmake $(CMAKE_FLAGS)"; \
	if [ ! -f $(BUILD)/$*/CMakeCache.txt ] || [ "$$(cat $(BUILD)/$*/.make-flags 2>/dev/null)" != "$$flags" ]; then \
		grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' $(BUILD)/$*/CMakeCache.txt 2>/dev/null || \
			rm -rf $(BUILD)/$*/CMakeCache.txt $(BUILD)/$*/CMakeFiles; \
		cmake --log-level=NOTICE -S . -B $(BUILD)/$* $$flags && echo "$$flags" >$(BUILD)/$*/.make-flags; \
	fi

# The shipped binaries (stripped, debug information beside them) and the sample distribution.
kit-%: configure-%
	cmake --build $(BUILD)/$* --target kit -j $(JOBS)
	cmake --install $(BUILD)/$* --prefix $(call dist_dir,$*) >/dev/null
	@echo "Kit ($*) built in $(call dist_dir,$*)/"

build-tests-%: kit-%
	cmake --build $(BUILD)/$* -j $(JOBS)

# What running a build's tests under Wine needs (its Wine, fonts, Xvfb; the signing tools).
run-deps-%:
	@tools/install-deps run-$* sign

run-tests-%: build-tests-% run-deps-%
	tests/run-tests $(BUILD)/$*

# The tests of text in the ANSI code page run a second time under code page 932 (Japanese,
# double-byte), on the x86_64 build, which every machine runs (32-bit Wine cannot make files
# with such names under the build's own locale).
CP932_RUN = $(if $(filter x86_64,$(TEST_ARCHES)),x86_64@ja_JP.UTF-8)
CP932_TESTS := ^(Table/|Holds/)?(Choice|Locator\.|Migration|LauncherFolderName\.)
run-cp932-tests-%: build-tests-% run-deps-%
	@tools/install-deps locales
	tests/harness/make-locale $(BUILD)/$*
	FERRO_LOCALE=ja_JP.UTF-8 tests/run-tests $(BUILD)/$* -R '$(CP932_TESTS)'

# Where the i686 tests cannot run, only the shipped i686 kit is built (warnings as errors):
# building its tests there would only show that they compile, for most of the build's cost.
test: lint $(addprefix kit-,$(UNRUN_ARCHES))
	@status=0; \
	for a in $(TEST_ARCHES); do \
		echo "== Tests of the $$a build =="; \
		$(MAKE) --no-print-directory run-tests-$$a || status=1; \
	done; \
	$(if $(CP932_RUN),echo "== Tests of text of the x86_64 build under code page 932 =="; \
	$(MAKE) --no-print-directory run-cp932-tests-x86_64 || status=1;) \
	tests/summary $(BUILD) "$(TEST_ARCHES) $(CP932_RUN)" "$(UNRUN_ARCHES)"; \
	exit $$status

demo: kit-$(RUN_ARCH) run-deps-$(RUN_ARCH)
	sample/demo $(BUILD)/$(RUN_ARCH) $(call dist_dir,$(RUN_ARCH))

# Benchmarks (not tests): figures in docs/benchmarks.md.
bench-locator: build-tests-$(RUN_ARCH) run-deps-$(RUN_ARCH)
	tests/installsupport/bench-locator $(BUILD)/$(RUN_ARCH)

MIGRATE_SIZES ?= 100 200 400 800
bench-migrate: build-tests-$(RUN_ARCH) run-deps-$(RUN_ARCH)
	tests/harness/wine-run $(BUILD)/$(RUN_ARCH) $(CURDIR)/$(BUILD)/$(RUN_ARCH)/bin/migrate_bench.exe $(MIGRATE_SIZES)

# Signing of what `make` built (docs/signing.md); it never builds. The password
# is read from its file only, so it never stands on a command line.
SIGN_PKCS12 ?=
SIGN_PASSWORD_FILE ?=
SIGN_TIMESTAMP_URL ?=
SIGN_CA_FILE ?=
sign:
	@tools/install-deps sign
	@tools/sign --pkcs12 "$(SIGN_PKCS12)" --password-file "$(SIGN_PASSWORD_FILE)" \
	  $(if $(SIGN_TIMESTAMP_URL),--timestamp "$(SIGN_TIMESTAMP_URL)") \
	  $(if $(SIGN_CA_FILE),--ca-file "$(SIGN_CA_FILE)") \
	  $(call dist_dir,i686) $(call dist_dir,x86_64)

# Each signed kit in dist/ holds its build folder's unsigned bytes.
check-signed:
	@tools/install-deps sign
	@kits=0; status=0; \
	$(foreach a,i686 x86_64,if [ -f $(call dist_dir,$(a))/Ferrokit.dll ]; then kits=1; \
	  tools/unsigned-equal $(call dist_dir,$(a)) $(BUILD)/$(a)/bin || status=1; fi;) \
	[ $$kits = 1 ] || { echo "check-signed: no kit in $(DIST)/: run make and make sign first" >&2; exit 1; }; \
	exit $$status

# The sizes of the shipped binaries of each kit in dist/, as a table (docs/release-binaries.md).
sizes:
	@tools/kit-sizes $(DIST)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Static analysis of the product code (part of make test).
lint:
	@tools/install-deps lint
	cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability \
	  --platform=win32A --suppress=missingIncludeSystem -D_WIN32 common choice launcher installsupport

clean:
	rm -rf $(BUILD) $(DIST)
