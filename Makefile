# Front door: `make run ROM=path` and `make test` work on a fresh Debian 12 machine.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
WERROR     ?= OFF
ROM        ?=
PROGRAM    := $(BUILD)/bin/vtq-recomp
# A ROM named after its set (vantor2.zip, or a folder tovel) starts that game.
SETS       := vantor2 tovel candorel
ROM_SET     = $(filter $(SETS),$(patsubst %.zip,%,$(notdir $(lastword $(patsubst %/,%,$(ROM))))))

.PHONY: all deps deps-test configure build run test test-asan bench clean

all: build

deps:
	@tools/install-deps.sh runtime

deps-test:
	@tools/install-deps.sh test

configure:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVTQ_WERROR=$(WERROR) >/dev/null

build: deps configure
	@cmake --build $(BUILD) -j $(JOBS) --target vtq-recomp

run: build
	$(PROGRAM) $(if $(ROM_SET),--version $(ROM_SET)) $(if $(ROM),--rom "$(ROM)")

test: deps-test
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVTQ_WERROR=$(WERROR) -DVTQ_TESTS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps-test
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVTQ_WERROR=$(WERROR) -DVTQ_TESTS=ON -DVTQ_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps-test
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVTQ_WERROR=$(WERROR) -DVTQ_TESTS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bin/bench-*; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
