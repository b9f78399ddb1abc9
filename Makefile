# The two entry points of a fresh Debian machine: `make run` and `make test`.
PACKAGES := libfltk1.3-dev libhpdf-dev zlib1g-dev libxkbfile-dev libx11-dev \
            libgtest-dev cmake pkg-config g++ xvfb xauth xdotool x11-apps imagemagick \
            python3-tk libxdamage-dev libxtst-dev
# Word lists for the spelling dictionaries, and the spelling benchmark's peer.
PACKAGES += wamerican-insane wfrench wngerman wspanish wportuguese witalian aspell aspell-en
# The keystroke and start-up benchmarks' peer, and the repository benchmark's.
PACKAGES += nedit rcs
# A private sshd that the remote-master test starts.
PACKAGES += openssh-server
# Unicode's own case mappings, which the case-change tests check against.
PACKAGES += unicode-data
JOBS     := $(shell nproc 2>/dev/null || echo 4)
FILE     ?=
# Every test runs once, on an X display of its own (ctest starts a private
# Xvfb for each), so they all run in parallel; a failure is a failure.
CTEST_FLAGS := --output-on-failure -j $(JOBS)

.PHONY: setup run test bench release debug clean

# Installs only what is missing; apt-get update runs once, and only then.
setup:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi; \
	  echo "installing:$$missing"; \
	  $$SUDO apt-get update && \
	  $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi

release: setup
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS)

debug: setup
	cmake -S . -B build/debug -DCMAKE_BUILD_TYPE=Debug -DORVN_SANITIZE=ON
	cmake --build build/debug -j $(JOBS)

run: release
	-python3 tools/install-dictionaries
	./build/release/orvn $(FILE)

test: debug
	cd build/debug && ctest $(CTEST_FLAGS)

bench: release
	./build/release/bench_store
	./build/release/bench_files
	./build/release/bench_motion
	./build/release/bench_colour
	./build/release/bench_diff
	./build/release/bench_search
	./build/release/bench_repository
	if [ -n "$$DISPLAY" ]; then ./build/release/bench_draw && ./build/release/bench_startup && ./build/release/bench_idle && ./build/release/bench_keystroke && ./build/release/bench_edit && ./build/release/bench_spell && ./build/release/bench_replace && ./build/release/bench_undo && ./build/release/bench_long_line && ./build/release/bench_long_line C; \
	else xvfb-run -a -s "-screen 0 1280x1024x24" sh -c './build/release/bench_draw && ./build/release/bench_startup && ./build/release/bench_idle && ./build/release/bench_keystroke && ./build/release/bench_edit && ./build/release/bench_spell && ./build/release/bench_replace && ./build/release/bench_undo && ./build/release/bench_long_line && ./build/release/bench_long_line C'; fi

clean:
	rm -rf build
