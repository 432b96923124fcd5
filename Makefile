# The two commands of the README: `make demo` and `make test`.
BUILD ?= build
TEST_BUILD ?= build-test
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
RELEASE_BUILD ?= build-release
PACKAGE_BUILD ?= build-package
# Warnings are errors in the project's own test builds only (`make test` sets
# WERROR=ON; they build in folders of their own); `make build`, `make demo`
# and a packager's plain cmake build keep them warnings.
WERROR ?= OFF
FUZZ_SECONDS ?= 30
JOBS ?= $(shell nproc)
DEPS := cmake g++ make pkg-config libsqlite3-dev libxxhash-dev libssl-dev libgtest-dev libgmock-dev googletest \
        libbenchmark-dev clang libclang-rt-14-dev \
        qt6-base-dev libx11-dev xvfb xauth fonts-liberation2 locales dpkg-dev file systemd lintian git

.PHONY: deps build demo desktop screenshots test test-fast test-sanitize test-release fuzz bench package-configure package clean

deps:
	@missing=""; for p in $(DEPS); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  sudo=""; [ "$$(id -u)" = 0 ] || sudo=sudo; \
	  $$sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_DESKTOP=ON -DTARNEL_WERROR=$(WERROR)
	cmake --build $(BUILD) -j$(JOBS)

demo: build
	bash demo/make-demo-home.sh $(BUILD)

# Tarnel on the demo client home (made by `make demo` when missing); it needs
# a display. testnoc.log goes into the build folder.
desktop: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make desktop: there is no display (DISPLAY is not set), and Tarnel is a window program."; \
	  echo "Start it from a desktop session, or try 'xvfb-run make desktop'; 'make screenshots' needs no display."; \
	  exit 1; \
	fi
	@[ -d $(BUILD)/demo-home ] || bash demo/make-demo-home.sh $(BUILD)
	cd $(BUILD) && DIRCLIENT_HOME=$(abspath $(BUILD))/demo-home ./bin/Tarnel

# PNGs of the windows on the demo tree, rendered offscreen.
screenshots: build
	mkdir -p $(BUILD)/screenshots
	TARNEL_SCREENSHOT_DIR=$(abspath $(BUILD))/screenshots QT_QPA_PLATFORM=offscreen $(BUILD)/tests/tarnel_screenshots
	@echo "Screenshots in $(BUILD)/screenshots:"; ls $(BUILD)/screenshots

test: WERROR = ON
test: test-fast test-sanitize test-release fuzz

# The fast suite in a folder of its own, so that it and `make build` do not
# rebuild each other's objects; warnings are errors here unless WERROR=OFF.
test-fast: WERROR = ON
test-fast: deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_DESKTOP=ON -DTARNEL_WERROR=$(WERROR)
	cmake --build $(TEST_BUILD) -j$(JOBS)
	ctest --test-dir $(TEST_BUILD) -j$(JOBS) --output-on-failure

test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTARNEL_SANITIZE=ON -DTARNEL_DESKTOP=ON \
	  -DTARNEL_WERROR=$(WERROR)
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SANITIZE_BUILD) -j$(JOBS) --output-on-failure

fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTARNEL_FUZZ=ON -DTARNEL_FUZZ_SECONDS=$(FUZZ_SECONDS) \
	  -DTARNEL_WERROR=$(WERROR)
	cmake --build $(FUZZ_BUILD) --target fuzz_filter_parser
	cmake --build $(FUZZ_BUILD) --target fuzz_ldif

# The standard Release build with g++, as a user or packager makes it: its
# optimiser warns where the others do not, so it is built with warnings as
# errors. The programs and the icon library only, to keep the run short.
test-release: deps
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
	  -DTARNEL_WERROR=$(WERROR)
	cmake --build $(RELEASE_BUILD) -j$(JOBS) --target tarnelc dirclient corvane

# The Debian package, built as a packager builds it: without the tests and
# benchmarks, with the flags of dpkg-buildflags as they are (its -O2 and -g,
# and Debian's hardening: fortified functions, stack protector, full RELRO).
# The build type's own flags are emptied but for -DNDEBUG, since Release's
# -O3 would come after dpkg's -O2 and win. The .deb lands in $(PACKAGE_BUILD);
# package-configure only configures (e2e.package reads its compile lines).
buildflags = $(shell DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get $(1))
package-configure: deps
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
	  -DCMAKE_C_FLAGS_RELWITHDEBINFO=-DNDEBUG -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-DNDEBUG \
	  -DCMAKE_C_FLAGS="$(call buildflags,CFLAGS) $(call buildflags,CPPFLAGS)" \
	  -DCMAKE_CXX_FLAGS="$(call buildflags,CXXFLAGS) $(call buildflags,CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(call buildflags,LDFLAGS)" \
	  -DCMAKE_SHARED_LINKER_FLAGS="$(call buildflags,LDFLAGS)"

package: package-configure
	cmake --build $(PACKAGE_BUILD) -j$(JOBS)
	cd $(PACKAGE_BUILD) && cpack
	@ls $(PACKAGE_BUILD)/*.deb

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(RELEASE_BUILD) $(PACKAGE_BUILD)
