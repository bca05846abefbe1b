"""Compresses each sample log in a directory and prints a size table."""
import json
import pathlib
import sys

import brevora


def main(directory: str) -> int:
    files = sorted(p for p in pathlib.Path(directory).iterdir() if p.suffix in (".log", ".txt"))
    print(f"{'file':<22}{'in bytes':>10}{'out bytes':>11}{'in tokens':>11}{'out tokens':>12}{'ratio':>8}")
    for path in files:
        text = path.read_text(encoding="utf-8")
        out = brevora.compress(text)
        meta = json.loads(out)["metadata"]
        restored = brevora.decompress(out)
        mark = "" if restored == text else "  (restored text differs)"
        print(f"{path.name:<22}{meta['original_size']:>10}{meta['compressed_size']:>11}"
              f"{meta['original_tokens']:>11}{meta['compressed_tokens']:>12}{meta['compression_ratio']:>8.3f}{mark}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "examples"))
