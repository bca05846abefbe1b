"""Compresses each sample of a directory and shows what it costs a language model before and
after (tokens in and out), and whether every error line of the sample is still there."""
import json
import pathlib
import sys

import brevora

from error_lines import error_lines, is_kept

NOT_SAMPLES = {".py", ".sh", ".md"}


def samples(directory):
    return sorted(p for p in pathlib.Path(directory).iterdir()
                  if p.is_file() and p.suffix not in NOT_SAMPLES and not p.name.startswith("."))


def main(directory):
    print(f"{'sample':<26}{'bytes':>8}{'tokens in':>11}{'tokens out':>12}{'saved':>7}   errors kept")
    for path in samples(directory):
        text = path.read_bytes().decode("utf-8")
        out = brevora.compress(text)
        meta = json.loads(out)["metadata"]
        restored = brevora.decompress(out)
        errors = error_lines(text)
        lost = [line for line in errors if not is_kept(line, restored)]
        tokens_in, tokens_out = meta["original_tokens"], meta["compressed_tokens"]
        saved = 1 - tokens_out / tokens_in if tokens_in else 0.0
        print(f"{path.name:<26}{len(text.encode()):>8}{tokens_in:>11}{tokens_out:>12}{saved:>7.0%}   "
              f"errors kept: {len(errors) - len(lost)}/{len(errors)}")
        for line in lost:
            print(f"{'':<26}lost: {line[:100]}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "examples"))
