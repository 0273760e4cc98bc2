# The two commands of the README, and the steps they are made of.
#   make run [ARGS='-viewclkinfo']   install what is missing, build, start Korvan
#   make test                        install what is missing, build, run every test
#   make windows / make windows64    cross-build for 32-/64-bit Windows into build-win32/, build-win64/
#   make test-windows                both Windows builds, tested under Wine against the Linux build
#   make windows-zip                 both Windows builds as zips, in build-win32/ and build-win64/
#   make deb                         the Debian package, in build-deb/
#   make test-deb                    the package built from a clean clone, installed, run and purged (root)
#   make test-fresh                  the two commands above in fresh Debian 13 and 12 roots (root)
JOBS ?= $(shell nproc)

.PHONY: deps test-deps build run test test-sanitize windows windows64 test-windows windows-zip deb test-deb \
	test-fresh clean

# What building and running needs; the tests need more (an X server, Wine,
# the cross compilers, clang), installed only when they run.
deps:
	@scripts/install-deps build

test-deps:
	@scripts/install-deps test

# The developers' build: warnings are errors here, and in the sanitize and
# Windows presets, but not in make run's first configuration.
build: deps
	@cmake --preset default -DKORVAN_WERROR=ON >/dev/null
	@cmake --build --preset default -j $(JOBS)

# Only what a run uses: the program, its clock library, its GTK module and
# its help file; the tests are built by make test. A build folder that make
# run configures first leaves the tests out, since their tools are not among
# the build packages; one that make build or make test has configured with
# the tests keeps them, so switching between the two rebuilds nothing.
run_configure_tests = $(if $(wildcard build/tests/CTestTestfile.cmake),,-DKORVAN_TESTS=OFF)

run: deps
	@cmake --preset default $(run_configure_tests) >/dev/null
	@cmake --build --preset default -j $(JOBS) --target korvan help_file
	./build/korvan $(ARGS)

test: test-deps
	@$(MAKE) --no-print-directory build test-sanitize
	ctest --preset default -j $(JOBS)

test-sanitize: test-deps
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

windows: test-deps
	@cmake --preset mingw-win32 >/dev/null
	@cmake --build --preset mingw-win32 -j $(JOBS)

windows64: test-deps
	@cmake --preset mingw-win64 >/dev/null
	@cmake --build --preset mingw-win64 -j $(JOBS)

test-windows: test-deps build
	tests/windows/run-wine-tests

windows-zip: windows windows64
	@packaging/build-windows-zip build-win32 win32
	@packaging/build-windows-zip build-win64 win64

deb: test-deps
	@JOBS=$(JOBS) packaging/build-deb

test-deb: test-deps
	tests/packages/run-deb-tests

# Debian 13 runs the whole of make test and the package's test in its root;
# Debian 12, which CI's own machine runs them on, make run alone.
test-fresh: test-deps
	tests/fresh/run-fresh-machine-test --release trixie
	tests/fresh/run-fresh-machine-test --release bookworm --run-only

clean:
	rm -rf build build-sanitize build-win32 build-win64 build-deb build-fuzz build-bench
