# Wraps CMake so that a fresh machine needs only `make demo` or `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=
CMAKE_FLAGS ?=

.PHONY: all build demo demo-sender test asan fuzz bench install uninstall clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Disassembles the bundled example into out/; builds kavo alone.
demo: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target kavo
	./examples/demo.sh $(BUILD)

# Sends a small batch to the simulated remote over a pseudo-terminal; builds
# sender and the simulated remote alone.
demo-sender: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target sender sim_remote
	./examples/demo-sender.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DKIT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# Every fuzz target of kavo for an hour (FUZZ_SECONDS each, all at once) in a
# clang build under $(BUILD)/fuzz-build; the corpus grows from run to run,
# findings land in $(BUILD)/fuzz-build/artifacts.
fuzz: build
	KAVO=$(BUILD)/kavo/kavo tests/fuzz/run_fuzz.sh . $(BUILD)/fuzz-build $(or $(FUZZ_SECONDS),3600)

# kavo against da65 on generated programs of 16 bytes to 64 KiB, kavo's other syntaxes against its
# own, kavo's --verify and --check against the runs they follow, sender's
# throughput to the simulated remote, and how well kavo's analyses tell code
# from data.
bench: build
	cmake --build $(BUILD) --target bench_kavo
	cmake --build $(BUILD) --target bench_syntax
	cmake --build $(BUILD) --target bench_verify
	cmake --build $(BUILD) --target bench_verify_bounds
	cmake --build $(BUILD) --target bench_sender
	cmake --build $(BUILD) --target bench_accuracy

# kavo and sender into $(DESTDIR)$(PREFIX)/bin, their manual pages into
# $(DESTDIR)$(PREFIX)/share/man/man1.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes what install put there.
uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/kavo" "$(DESTDIR)$(PREFIX)/bin/sender" \
	  "$(DESTDIR)$(PREFIX)/share/man/man1/kavo.1" "$(DESTDIR)$(PREFIX)/share/man/man1/sender.1"

clean:
	rm -rf $(BUILD) build-asan out
