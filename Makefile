# Torimo: `make run` builds and starts the program, `make test` builds and runs every test
# and checks the Debian package, `make package` builds torimo_<version>_amd64.deb in $(BUILD)/.
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: run test test-ftp-random build deps clean package check-package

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

package: build
	cmake --build $(BUILD) --target package -j$(JOBS)

check-package: build
	bash packaging/check-package.sh $(BUILD)

# The FTP tests must pass in any order: twice, each time in a random order.
test-ftp-random:
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) -L '^ftp$$' --schedule-random
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) -L '^ftp$$' --schedule-random

clean:
	rm -rf $(BUILD)
