# Front door: `make` builds build/virelo, `make run` sets up and opens the samples,
# `make test` sets up and runs every test (the fuzz targets for 20 s each among them),
# `make bench` runs the benchmarks, `make fuzz` runs each fuzz target for FUZZ_SECONDS,
# `make install` and `make uninstall` put the program (stripped), its manual page and its
# bash completion in place and take them away again (PREFIX, default /usr/local, and
# DESTDIR as usual), `make deb` builds the Debian package build/virelo_VERSION_ARCH.deb.
CMAKE_DIR := build/cmake
BENCH_DIR := build/bench
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 600
PREFIX ?= /usr/local
BINDIR := $(PREFIX)/bin
MANDIR := $(PREFIX)/share/man/man1
COMPLETIONDIR := $(PREFIX)/share/bash-completion/completions

.PHONY: all build run test bench fuzz deps examples clean install uninstall deb

all: build

$(CMAKE_DIR)/build.ninja:
	cmake -S . -B $(CMAKE_DIR) -G Ninja

build: $(CMAKE_DIR)/build.ninja
	cmake --build $(CMAKE_DIR) --target virelo -j $(JOBS)

deps:
	@sh tools/ensure-deps.sh

install: build
	install -d "$(DESTDIR)$(BINDIR)" "$(DESTDIR)$(MANDIR)" "$(DESTDIR)$(COMPLETIONDIR)"
	install -s -m 755 build/virelo "$(DESTDIR)$(BINDIR)/virelo"
	install -m 644 doc/virelo.1 "$(DESTDIR)$(MANDIR)/virelo.1"
	install -m 644 doc/virelo.bash "$(DESTDIR)$(COMPLETIONDIR)/virelo"

uninstall:
	rm -f "$(DESTDIR)$(BINDIR)/virelo" "$(DESTDIR)$(MANDIR)/virelo.1" "$(DESTDIR)$(COMPLETIONDIR)/virelo"

# The Debian package build/virelo_VERSION_ARCH.deb (tools/mkdeb.sh).
deb: build
	@sh tools/mkdeb.sh

run: deps build
	./build/virelo examples/

test: deps $(CMAKE_DIR)/build.ninja
	cmake --build $(CMAKE_DIR) -j $(JOBS)
	cd $(CMAKE_DIR) && ctest --output-on-failure -j 3
	@ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1 || echo "No PostgreSQL server (Debian package postgresql): the SQL export was not loaded into one"
	@sh tools/fuzz.sh test 20

# Each fuzz target in turn for FUZZ_SECONDS with a job per core (tools/fuzz.sh).
fuzz: deps
	@sh tools/fuzz.sh long $(FUZZ_SECONDS)

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVIRELO_BENCH=ON
	cmake --build $(BENCH_DIR) --target virelo_bench virelo_export_bench virelo_memo_bench virelo_memosearch_bench virelo_grid_bench virelo_arrange_bench virelo_index_bench virelo_regex_bench virelo_fold_bench virelo_findmany_bench -j $(JOBS)
	$(BENCH_DIR)/virelo_bench
	$(BENCH_DIR)/virelo_export_bench
	$(BENCH_DIR)/virelo_memo_bench
	$(BENCH_DIR)/virelo_memosearch_bench
	$(BENCH_DIR)/virelo_grid_bench
	$(BENCH_DIR)/virelo_arrange_bench
	$(BENCH_DIR)/virelo_index_bench
	$(BENCH_DIR)/virelo_regex_bench
	$(BENCH_DIR)/virelo_fold_bench
	$(BENCH_DIR)/virelo_findmany_bench

# Writes the sample tables in examples/ anew from tools/mkexamples.cpp.
examples: $(CMAKE_DIR)/build.ninja
	cmake --build $(CMAKE_DIR) --target mkexamples
	$(CMAKE_DIR)/mkexamples examples

clean:
	rm -rf build
