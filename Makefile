SHELL := /bin/bash
# Torimo: `make run` builds and starts the program, `make test` builds and runs every test
# (the normal build, then the same tests built with AddressSanitizer and UBSan, and every
# fuzz harness replayed over its corpus) and checks the Debian package, `make package`
# builds torimo_<version>_amd64.deb in $(BUILD)/.
# `make sanitize` is the sanitized part alone; `make fuzz` builds the libFuzzer harnesses
# (clang) and runs each for FUZZ_SECONDS; `make fuzz-corpus` only replays their corpora.
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZERS = scan full_scan naming numbered_run workfile favourites ftp_listing ftp_reply
# Leaks of the libraries we use (never of our own code) are listed in .ci/lsan.supp.
# Debian's Qt WebEngine deletes some of its objects through a base of another
# size, which AddressSanitizer's new/delete check reports; that check is off.
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:new_delete_type_mismatch=0 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/.ci/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: run test test-ftp-random build deps clean package check-package sanitize fuzz fuzz-build fuzz-corpus

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)

run: build
	$(BUILD)/src/app/torimo

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)
	$(MAKE) --no-print-directory test-ftp-random
	bash packaging/check-package.sh $(BUILD)
	$(MAKE) --no-print-directory sanitize
	$(MAKE) --no-print-directory fuzz-corpus

package: build
	cmake --build $(BUILD) --target package -j$(JOBS)

check-package: build
	bash packaging/check-package.sh $(BUILD)

# The FTP tests must pass in any order: twice, each time in a random order.
test-ftp-random:
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) -L '^ftp$$' --schedule-random
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) -L '^ftp$$' --schedule-random

sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) $(CMAKE_FLAGS) -DTORIMO_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	$(SANITIZE_ENV) ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j$(JOBS)

fuzz-build: deps
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j$(JOBS)

# New inputs go to $(FUZZ_BUILD)/corpus-<name>; the seeds in fuzz/corpus stay as they are.
fuzz: fuzz-build
	@for f in $(FUZZERS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus-$$f $(FUZZ_BUILD)/findings-$$f; \
	  echo "== fuzz_$$f for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/findings-$$f/ \
	    $(FUZZ_BUILD)/corpus-$$f fuzz/corpus/$$f 2>&1 | tee $(FUZZ_BUILD)/fuzz_$$f.log | grep -E "^(#[0-9]+ +DONE|stat::|==|property)" ; \
	  test $${PIPESTATUS[0]} -eq 0 || exit 1; \
	done

fuzz-corpus: fuzz-build
	@for f in $(FUZZERS); do \
	  $(FUZZ_BUILD)/fuzz_$$f -runs=0 fuzz/corpus/$$f > $(FUZZ_BUILD)/replay_$$f.log 2>&1 \
	    && echo "fuzz_$$f: corpus replayed" \
	    || { cat $(FUZZ_BUILD)/replay_$$f.log; exit 1; }; \
	done

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
