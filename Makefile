# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands of the README: `make run` and `make test`.
# Both install what is missing, configure once, build, then run.
BUILD ?= build
JOBS ?= 2
ARGS ?=

.PHONY: run test build configure deps package check-package bench screenshots message-screenshots report-samples clean

deps:
	@scripts/install-deps

# $(call configure_in,DIRECTORY,OPTIONS): configured once; CMake reconfigures
# by itself when a CMakeLists.txt changes. Its report goes to a log, shown
# only when configuring fails.
define configure_in
@if [ ! -f $(1)/build.ninja ]; then \
  mkdir -p $(1); \
  echo "Configurando en $(1)"; \
  cmake -S . -B $(1) -G Ninja $(2) > $(1)/configure.log 2>&1 || { cat $(1)/configure.log; exit 1; }; \
fi
endef

configure: deps
	$(call configure_in,$(BUILD),)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/finanzas $(ARGS)

# Every test, headless; on success only CTest's summary is shown, on failure the whole log.
test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) > ctest.log 2>&1; \
	  status=$$?; \
	  if [ $$status -eq 0 ]; then grep -A3 "tests passed" ctest.log; else cat ctest.log; fi; \
	  exit $$status

# The Debian package finanzas_<version>_amd64.deb, written into
# $(PACKAGE_BUILD); its path is the one CPack's log names. Built in a
# directory of its own without the tests and benchmarks: only what it ships
# (the program, the extension, the icons and the documents) is compiled.
PACKAGE_BUILD ?= $(BUILD)-package
package_file = sed -n 's/^CPack: - package: \(.*\) generated\.$$/\1/p' $(PACKAGE_BUILD)/cpack.log
package: deps
	$(call configure_in,$(PACKAGE_BUILD),-DFINANZAS_TESTS=OFF -DFINANZAS_BENCH=OFF)
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	@cd $(PACKAGE_BUILD) && cpack > cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@$(package_file)

# lintian, an install into a temporary root and a start from the desktop entry.
check-package: package
	@scripts/check-package "$$($(package_file))"

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@echo "benchmarks built in $(BUILD)/bench; see docs/benchmarks.md"

screenshots: configure
	@cmake --build $(BUILD) -j $(JOBS) --target finanzas_screenshots
	$(BUILD)/finanzas_screenshots docs/images

message-screenshots: configure
	@cmake --build $(BUILD) -j $(JOBS) --target finanzas_message_screenshots
	$(BUILD)/finanzas_message_screenshots docs/images

report-samples: configure
	@cmake --build $(BUILD) -j $(JOBS) --target finanzas_report_samples
	$(BUILD)/finanzas_report_samples $(BUILD)/report-samples

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD)
