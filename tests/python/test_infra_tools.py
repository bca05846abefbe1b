"""Infrastructure tool output end to end: each fixture of tests/data/{terraform, pulumi, helm,
cloudformation, ansible, kubernetes_docker} comes out in its plugin's form, keeps its error lines
whole, in paragraphs and in parallel chunks, and restores the references it was given; a line of
another kind that holds a tool's words (and bazel's and protoc's), or one of the tool's own lines
pasted, quoted or echoed, hands no paragraph to that tool, and two of its lines in another output
cost that output no line."""
import json
import re

import pytest

import brevora
from support import (assert_grows_linearly, compress_and_restore, fixture_files, read_fixture, tidied_lines,
                     without_colours)
from test_claim_width import head_below

AREAS = ["terraform", "pulumi", "helm", "cloudformation", "ansible", "kubernetes_docker"]

# What each fixture's compressed text holds: a pattern of its plugin's form, or UNCHANGED where the
# plugin that takes it has nothing to shorten (or where the routing gives it to another plugin).
UNCHANGED = None
FORMS = {
    # Every resource gets its record, its known values stay (their alignment made one blank).
    "terraform/plan_create_update_destroy_replace.txt": r"\nPLAN: \+3 ~1 -3\ncomputed: 4 attrs\nM \$P\d+\n"
                                                        r"id = \"i-0abc123def4567890\"\n.*\nD \$P\d+\n.*\nR \$P\d+\n"
                                                        r"~ engine_version = .*\nR \$P\d+\nA \$P\d+\n"
                                                        r"\+ cidr_block = \"10.0.2.0/24\"$",
    "terraform/plan_then_failed_plan.txt": r"\nPLAN: \+4 ~0 -0\ncomputed: 9 attrs\nA \$P\d+\n.*\nA \$P\d+\n"
                                           r"\+ triggers_replace = \[\n\+ \"tilesrv-staging-0\",\n\+ \"tiles-staging\",\n"
                                           r"Saved the plan to: tfplan\n.*\n\$ terraform plan -var server_type=cx99\n"
                                           r"│ Error: Invalid value for variable$",
    "terraform/apply_error.txt": r"^\$ terraform apply -auto-approve\n│ Error: creating EC2 Instance: [^\n]*exist$",
    "terraform/plan_no_changes.txt": r"^\$ terraform plan\nST:\[CLEAN\]$",
    # The apply's progress goes and its totals stay; the run after it that claims nothing alone gets
    # its status record.
    "terraform/apply_then_import.txt": r"^\$ terraform apply -auto-approve\n"
                                       r"Apply complete! Resources: 1 added, 0 changed, 0 destroyed\.\n"
                                       r"\$ terraform import .*\nIMPORT: successful\n",
    "terraform/apply_then_workspace.txt": r"\n  production\nWS: \* staging\n$",
    # Coloured as terraform colours a terminal's output: the form of the plan without its colours.
    "terraform/plan_coloured.txt": r"^\$ terraform plan\n.*\nPLAN: \+2 ~1 -2\n.*\nA \$P\d+\n.*\nD \$P\d+\n.*\nM \$P\d+\n.*\nR \$P\d+\n",
    "pulumi/preview.txt": r"\nOPS: \+3 ~1 -1\nA \$P\d+\nA aws:s3/bucket:Bucket logs\n",
    # Each resource once, though the update writes each of its steps.
    "pulumi/up_error.txt": r"\n~  aws:ec2/instance:Instance web updating failed \(2s\) error: [^\n]*\n.*"
                           r"\n    error: update failed\nResources:\nOPS: \+1 ~1 -0\nA [^\n]*assets\nM [^\n]*web\n$",
    "helm/install.txt": r"\nNAME: shop \| LAST DEPLOYED: Tue Mar 5 10:12:44 2024 \| NAMESPACE: shop \| STATUS: deployed \| "
                        r"REVISION: 1 \| TEST SUITE: None$",
    "helm/upgrade_resources.txt": r"\nRES: configmap/shop-config,deployment/shop-web,secret/shop-tls$",
    # An upgrade's command and news claim the text; the run after them gets its status record.
    "helm/upgrade_then_rollback.txt": r"\n\$ helm rollback shop 4 --namespace shop\nROLLBACK: success\n$",
    "helm/upgrade_then_repo_update.txt": r"\n\$ helm repo update\nREPO_UPDATE: repos=2\n$",
    "helm/upgrade_then_dependency_build.txt": r"\n\$ helm dependency build [^\n]*\nDEPS: downloads=2\n$",
    # The classifier takes this one for cluster output, so kubernetes_docker runs first and finds
    # no pod reference or id to replace.
    "helm/status_failed_upgrade.txt": UNCHANGED,
    "cloudformation/deploy_rollback.txt": r"\nEVENTS: UPDATE_COMPLETE=1 UPDATE_FAILED=1 UPDATE_IN_PROGRESS=4 ",
    "cloudformation/stack_events_table.txt": r"\nEVENTS: CREATE_COMPLETE=3 CREATE_IN_PROGRESS=3\n",
    "ansible/run_ok_changed_ignored.txt": r"\nTASK \[install packages\] changed:web1\[nginx,git\] skipping:web2,web2\[nginx,git\]\n",
    # A failed item keeps its item and the message of its failure.
    "ansible/run_failed.txt": r"\nTASK \[copy releases\] changed:web1\[good\] failed:web1\[broken\] "
                              r"detail:msg=non-zero return code\nRECAP: web1 ",
    # A delegated host keeps its arrow; the unreachable host's line, ansible's "fatal", stays whole.
    "ansible/run_delegated_unreachable.txt": r"\nfatal: \[ghost\]: UNREACHABLE! => [^\n]*\n.*"
                                             r"\nTASK \[register with the balancer\] changed:web\d -> localhost,"
                                             r"web\d -> localhost\nTASK \[say hello\] ok:web1,web2\nRECAP: ghost ok=0 ",
    # ansible-core 2.14 words the failure without "ERROR! Syntax Error": the run is walked, the
    # error and the lines after it are kept, blank lines go.
    "ansible/syntax_error.txt": r"^\$ ansible-playbook -i inventory.ini broken.yml\nERROR! We were unable[^\n]*\n"
                                r"JSON: Expecting value",
    "ansible/syntax_error_legacy_format.txt": r"\nERROR! YAML syntax: did not find expected '-' indicator "
                                              r"@/tmp/brevora-ansible/broken.yml:5:16$",
    # The error records keep their lines: the first message does not say "error", the last not "fatal".
    "kubernetes_docker/container_logs.json.txt": r"^starting shop web on :8080\nconnected to postgres\n"
                                                 r"\{\"level\":\"error\",[^\n]*\"message\":\"payment failed:[^\n]*\n"
                                                 r"GET /health 200 1ms\n\nslow query\n"
                                                 r"\{\"level\":\"fatal\",[^\n]*\"message\":\"panic: runtime error",
    "kubernetes_docker/cri_log_line.txt": r"^pod shop/\$P\d+ ready$",
    "kubernetes_docker/docker_build_classic.txt": r"\nSuccessfully built \$P\d+\n",
    "kubernetes_docker/docker_buildkit_failed.txt": r"python:3.12-slim@sha256:\$P\d+\n",
    "kubernetes_docker/docker_buildkit_image.txt": r"writing image sha256:\$P\d+ done",
    "kubernetes_docker/docker_ps.txt": r"\n\$P\d+   nginx:1.25 ",
    "kubernetes_docker/kubectl_apply.txt": UNCHANGED,
    "kubernetes_docker/kubectl_create_dry_run.txt": UNCHANGED,
    "kubernetes_docker/kubectl_rollout.txt": UNCHANGED,
    # No pod reference (the names carry no namespace) and no other sign: path compaction takes it.
    "kubernetes_docker/kubectl_get_pods.txt": UNCHANGED,
    # A pod reference scores 0.5, below the 0.9 of path compaction, which takes the slice.
    "kubernetes_docker/kubectl_events.txt": r"\n\$P\d+/coredns-5d78c9869d-x7k2p ",
}

ERROR_WORDS = ("error", "fatal", "panic")
# Error lines that a plugin rewrites into its own summary, and the start of that summary.
SUMMARISED = {
    "ERROR! Syntax Error while loading YAML.": "ERROR! YAML syntax: ",
    "The error appears to be in '/tmp/brevora-ansible/broken.yml': line 5, column 16, but may":
        " @/tmp/brevora-ansible/broken.yml:5:16",
}


def all_fixtures():
    return [f"{area}/{path.name}" for area in AREAS for path in fixture_files(area)]


def collapsed(line):
    return re.sub(r"[ \t]{2,}", " ", line.strip())


def json_message(line):
    start = line.find("{")
    if start < 0:
        return None
    try:
        value = json.loads(line[start:])
    except ValueError:
        return None
    for key in ("message", "log", "content", "msg"):
        if isinstance(value, dict) and isinstance(value.get(key), str) and value[key]:
            return value[key]
    return None


def test_every_fixture_has_an_expected_form():
    assert sorted(FORMS) == sorted(all_fixtures())


@pytest.mark.parametrize("name", all_fixtures())
def test_fixture_comes_out_in_its_form(name):
    text = read_fixture(name)
    assert len(without_colours(text).encode()) < 2048, "dispatched whole"
    result = compress_and_restore(text)
    form = FORMS[name]
    metadata = result.record["metadata"]
    if form is UNCHANGED:
        assert result.compressed == text
    else:
        assert re.search(form, result.compressed, re.S), result.compressed
        assert metadata["compressed_tokens"] < metadata["original_tokens"]


@pytest.mark.parametrize("name", all_fixtures())
def test_every_error_line_survives(name):
    text = read_fixture(name)
    restored = compress_and_restore(text).restored
    for line in text.splitlines():
        if not any(word in line.lower() for word in ERROR_WORDS):
            continue
        # A JSON log line becomes its message only when that names the error itself.
        message = json_message(line)
        if message and not any(word in message.lower() for word in ERROR_WORDS):
            message = None
        forms = [line.strip(), collapsed(line), message, SUMMARISED.get(line.strip())]
        assert any(form and form in restored for form in forms), line


@pytest.mark.parametrize("text", [
    "$ docker ps\n3f4e8a9b2c1d   nginx   Up 2 hours   web\n3f4e8a9b2c1d   again\n",
    "kube-system/coredns-5d78c9869d-x7k2p restarted\nshop/web-7d4b9c8f6d-x2k9p OOMKilled (exit 137)\n",
    "builds/job-20240101-1234567 failed; kube-system/coredns-5d78c9869d-x7k2p-old stays\n",
    "kube-system/coredns-5d78c9869d-x7k2p cost $P7 and $P1_old\n",
])
def test_container_logs_restore_their_pods_and_ids(text):
    result = compress_and_restore(text)
    assert result.restored == text
    assert "$P7" not in result.record["dictionary"]["paths"]


def test_a_container_log_writes_references_that_restore():
    text = read_fixture("kubernetes_docker/docker_ps.txt")
    result = compress_and_restore(text)
    assert "3f4e8a9b2c1d" not in result.compressed
    assert result.restored == text


@pytest.mark.parametrize("text", [
    "terraform plan\n  # aws_instance.web will be created\nError: keep $P1_old and $P1x as they are\n",
    "kubectl rollout restart kube-system/coredns-5d78c9869d-x7k2p; see $P1_old and $PK1x\n",
])
def test_written_words_that_start_like_references_restore(text):
    restored = compress_and_restore(text).restored
    assert "$P1_old" in restored
    assert "$P1x" in restored or "$PK1x" in restored


@pytest.mark.parametrize("text", [
    "terraform plan ansible-playbook PLAY [x] pulumi up cloudformation helm install kubectl apply "
    "kube-system/coredns-5d78c9869d-x7k2p 0123456789ab CREATE_IN_PROGRESS " * 60000 + "\n",
    '{"message": ' + "[" * 100000 + "]" * 100000 + "}\n",
    "TASK [" + "x" * 1_000_000 + "\nCREATE_COMPLETE " + "r" * 1_000_000 + "\nok: [h] => " + "y" * 1_000_000 + "\n",
])
def test_long_lines_and_deep_json_finish(text):
    record = brevora.compress(text)
    brevora.decompress(record)


# Lines of other kinds that hold words of a tool, by the plugin that once took a whole paragraph
# for them.
FOREIGN_LINES = [
    ("protobuf", 'ERROR:  type "citext" does not exist'),
    ("protobuf", 'Type "help" for help.'),
    ("protobuf", 'Type "help", "copyright", "credits" or "license" for more information.'),
    ("cloudformation", "Deployed stack arn:aws:cloudformation:eu-west-1:123456789012:stack/shop/6f1c2a3b-4d5e"),
    ("cloudformation", "Stack shop is in UPDATE_ROLLBACK_COMPLETE state"),
    ("terraform", "Test plan:"),
    ("terraform", "billing plan: pro"),
    ("terraform", "plan: pro"),
    ("helm", 'Publishing release "v1.4.2"'),
    ("bazel", "Build completed successfully in 12s"),
    ("ansible", "Executing task [build]"),
    ("ansible", "display [1, 2, 3]"),
    # A tool's exact line pasted, quoted or echoed: one line is no tool's evidence.
    ("terraform", "Plan: 1 to add, 0 to change, 0 to destroy."),
    ("terraform", "Terraform used the selected providers to generate the following execution plan."),
    ("terraform", "# terraform apply -auto-approve tfplan"),
    ("terraform", "    terraform plan -var-file=prod.tfvars"),
    ("terraform", "Apply complete! Your changes are live."),
    ("ansible", "PLAY RECAP ****"),
    ("ansible", "TASK [Install packages] ****"),
    ("ansible", "# ansible-playbook -i inventory.ini site.yml"),
    ("helm", "# helm upgrade shop ./charts/shop --install"),
    ("helm", 'Release "shop" has been upgraded. Happy Helming!'),
    ("cloudformation", "# aws cloudformation deploy --stack-name shop"),
    ("cloudformation", "The AWS::IAM::Role of the stack stayed in CREATE_FAILED"),
    ("pulumi", "Run pulumi up after the merge"),
]
# Ordinary outputs with lines that a tool's compactor would keep (error words, many lines): one
# dispatched whole (under 2048 bytes), two cut into paragraphs.
HOSTS = ["routing/javac.txt", "routing/flake8_help.txt", "routing/find_name.txt"]


def folded_lines(text):
    """The non-blank lines of a text, white-space runs folded as the plain-text cleaner does."""
    return [" ".join(line.split()) for line in text.splitlines() if line.strip()]


def with_line_inserted(text, line, at):
    lines = text.splitlines(keepends=True)
    return "".join(lines[:at]) + line + "\n" + "".join(lines[at:])


@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CRLF"])
@pytest.mark.parametrize("host", HOSTS)
@pytest.mark.parametrize("tool,line", FOREIGN_LINES, ids=[line for _, line in FOREIGN_LINES])
def test_a_foreign_line_hands_no_paragraph_to_a_tool(tool, line, host, line_end):
    text = read_fixture(host).replace("\r\n", "\n").replace("\n", line_end)
    kept = set(folded_lines(compress_and_restore(text).restored))
    expected = [kept_line for kept_line in folded_lines(text) if kept_line in kept] + folded_lines(line)
    inserted = with_line_inserted(text, line, len(text.splitlines()) // 2).replace("\r\n", "\n").replace("\n", line_end)
    restored = set(folded_lines(compress_and_restore(inserted).restored))
    assert [kept_line for kept_line in expected if kept_line not in restored] == [], tool


def test_foreign_lines_in_more_than_a_mebibyte_come_back():
    # Parallel chunks, with the repeated paragraphs as dictionary blocks.
    host = read_fixture("routing/flake8_help.txt")
    text = host * 270
    for count, (_, line) in enumerate(FOREIGN_LINES):
        text = with_line_inserted(text, line, (count + 1) * len(text.splitlines()) // (len(FOREIGN_LINES) + 2))
    assert len(text.encode()) > 1 << 20
    restored = set(folded_lines(compress_and_restore(text).restored))
    expected = folded_lines(host) + folded_lines("\n".join(line for _, line in FOREIGN_LINES))
    assert [line for line in expected if line not in restored] == []


# Two lines of a tool, which claim a paragraph for its summary: the summary folds them, and every
# line of the host around them stays.
TOOL_PAIRS = [
    ("terraform", '  # aws_instance.web will be created\n  + resource "aws_instance" "web" {'),
    ("terraform", "$ terraform plan\nPlan: 1 to add, 0 to change, 0 to destroy."),
    ("ansible", "TASK [check free space] ****\nskipping: [web1]"),
    ("ansible", "PLAY RECAP ****\nweb1 : ok=1 changed=0 unreachable=0 failed=0"),
    ("helm", '$ helm upgrade shop ./chart\nRelease "shop" has been upgraded. Happy Helming!'),
    ("cloudformation", "$ aws cloudformation deploy --stack-name shop\nCREATE_FAILED  AWS::S3::Bucket  LogBucket  exists"),
    ("pulumi", "$ pulumi up --yes\nUpdating (dev)"),
]


@pytest.mark.parametrize("host", HOSTS)
@pytest.mark.parametrize("tool,pair", TOOL_PAIRS, ids=[f"{tool}-{i}" for i, (tool, _) in enumerate(TOOL_PAIRS)])
def test_a_tools_lines_in_a_host_cost_it_no_line(tool, pair, host):
    text = read_fixture(host)
    kept = set(tidied_lines(compress_and_restore(text).restored))
    expected = [line for line in tidied_lines(text) if line in kept]
    inserted = with_line_inserted(text, pair, len(text.splitlines()) // 2)
    restored = set(tidied_lines(compress_and_restore(inserted).restored))
    assert [line for line in expected if line not in restored] == [], tool


def test_a_git_log_quoting_a_plan_line_comes_back_whole():
    text = read_fixture("foreign/git_log_terraform.txt")
    for variant in (text, text.replace("\n", "\r\n")):
        restored = compress_and_restore(variant).restored
        assert tidied_lines(restored) == tidied_lines(variant)


def cut_into_paragraphs(text, size):
    """The text repeated, as paragraphs apart by a blank line, until it passes `size` bytes."""
    times = size // len(text.encode()) + 1
    return "\n".join([text.rstrip("\n") + "\n"] * times)


@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CRLF"])
@pytest.mark.parametrize("size", [0, 4096, (1 << 20) + 1], ids=["whole", "paragraphs", "parallel"])
@pytest.mark.parametrize("name", [name for name in all_fixtures() if not name.startswith("kubernetes_docker")])
def test_every_error_line_survives_at_every_size(name, size, line_end):
    text = read_fixture(name).replace("\r\n", "\n")
    text = (cut_into_paragraphs(text, size) if size else text).replace("\n", line_end)
    restored = compress_and_restore(text).restored
    for line in set(text.splitlines()):
        if any(word in line.lower() for word in ERROR_WORDS):
            forms = [line.strip(), collapsed(line), SUMMARISED.get(line.strip())]
            assert any(form and form in restored for form in forms), line


def test_many_tool_lines_and_one_long_line_of_them_take_linear_time():
    forms = [
        "Plan: 1 to add, 0 to change, 0 to destroy.", "  # aws_instance.web will be created",
        '  + resource "aws_instance" "web" {', "aws_instance.web: Creating...", "PLAY [web] ***", "TASK [x] ***",
        "ok: [web1]", "PLAY RECAP ***", "web1 : ok=1 failed=0", "NAME: shop", "LAST DEPLOYED: today", "STATUS: deployed",
        "$ aws cloudformation deploy", "CREATE_FAILED AWS::S3::Bucket Logs", "Updating (dev)", "Resources:", "}",
    ]
    lines = lambda n: "\n".join(forms[i % len(forms)] for i in range(n)) + "\n"
    assert_grows_linearly(lines(25_000), lines(100_000), brevora.compress)
    one_line = lambda size: "log " + " ".join(forms) * (size // len(" ".join(forms))) + "\n"
    assert_grows_linearly(one_line(2_500_000), one_line(10_000_000), brevora.compress)
    restored = compress_and_restore(lines(100_000)).restored
    assert "CREATE_FAILED AWS::S3::Bucket Logs" in restored


# A run that claims nothing alone, after lines of its tool's that claim the text and make no record
# (an upgrade's command and news, an apply's progress and totals): the one record of its status
# stands in the place of the first line that tells it, the other such lines and the progress and
# blank lines go, and every other line of the run stays as written.
STATUS_RUNS = [
    ("helm/upgrade_then_rollback.txt", "ROLLBACK: success", ("Rollback was a success",), ()),
    ("helm/upgrade_then_repo_update.txt", "REPO_UPDATE: repos=2",
     ("Hang tight ", "...Successfully got an update ", "Update Complete."), ()),
    ("helm/upgrade_then_dependency_build.txt", "DEPS: downloads=2",
     ("Saving ", "Downloading ", "Deleting outdated charts"), ()),
    ("terraform/apply_then_import.txt", "IMPORT: successful", ("Import successful!",),
     ("aws_s3_bucket.archive: Refreshing state...",)),
    ("terraform/apply_then_workspace.txt", "WS: * staging", ("* staging",), ()),
]


def second_run(name):
    """The lines of a fixture's second run: from its second command line on."""
    lines = fixture_lines(name)
    return lines[[i for i, line in enumerate(lines) if line.startswith("$ ")][1]:]


@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CRLF"])
@pytest.mark.parametrize("name, record, told, goes", STATUS_RUNS, ids=[row[0] for row in STATUS_RUNS])
def test_a_run_without_a_report_or_a_plan_gets_one_status_record(name, record, told, goes, line_end):
    run = [line for line in second_run(name) if line and not line.startswith(goes)]
    first = next(i for i, line in enumerate(run) if line.startswith(told))
    expected = run[:first] + [record] + [line for line in run[first:] if not line.startswith(told)]
    restored = [line for line in compress_and_restore(read_fixture(name).replace("\n", line_end)).restored.splitlines()
                if line]
    assert restored[-len(expected):] == expected
    # Alone, the run claims nothing: only "install", "upgrade", "plan" and "apply" count as the
    # tools' command lines.
    alone = "".join(line + "\n" for line in second_run(name))
    assert compress_and_restore(alone.replace("\n", line_end)).restored == alone


# ---- Spans and records in the tools' own forms only ---------------------------------------------
# A summary drops a span only where its own closer ends it in the slice, and only lines of its
# tool's forms in it; a line joins a record only in its tool's exact form, behind the tool's own
# context. Each row puts a tool's lines into a real output that once lost lines to them.


def fixture_lines(name, first=0, count=None):
    lines = read_fixture(name).splitlines()
    return lines[first:] if count is None else lines[first:first + count]


def joined(*parts):
    return "".join(line + "\n" for part in parts for line in part)


def host_lines_lost(text, host):
    """The lines of `host` that come back from it alone but not from `text`, the host with a tool's
    lines put in."""
    alone = set(tidied_lines(compress_and_restore(host).restored))
    restored = set(tidied_lines(compress_and_restore(text).restored))
    return [line for line in dict.fromkeys(tidied_lines(host)) if line in alone and line not in restored]


def in_order(wanted, lines):
    """Whether `wanted` stand in `lines` in their order."""
    found = iter(lines)
    return all(any(line == have for have in found) for line in wanted)


HELM_REPORT = fixture_lines("helm/install.txt", 1)  # NAME: ... NOTES: and the notes, no blank line after
HELM_UPGRADE = fixture_lines("helm/upgrade_resources.txt", 0, 2)  # helm's command and its news
PULUMI_RUN = ["$ pulumi up --yes --non-interactive --stack dev", "Updating (dev)", ""]
ANSIBLE_TASK = fixture_lines("ansible/run_ok_changed_ignored.txt", 0, 7)  # command, play, a task and its results
ANSIBLE_RUN = fixture_lines("ansible/run_ok_changed_ignored.txt")
ANSIBLE_RECAP = ANSIBLE_RUN[ANSIBLE_RUN.index(next(line for line in ANSIBLE_RUN if line.startswith("PLAY RECAP"))):]
CFN_TABLE = fixture_lines("cloudformation/stack_events_table.txt")
TF_HEADER = ["  # aws_instance.web will be created", '  + resource "aws_instance" "web" {']


def host_text(name):
    """A real output as it is, or its first lines where it is longer than 2048 bytes: room is
    left for the tool's lines that go in, all dispatched whole."""
    text = read_fixture(name)
    return text if len(text.encode()) < 900 else head_below(text, 900)


def host(name):
    return host_text(name).splitlines()


def around(name, at, *window):
    """The host's lines with the window's lines put before its line `at`."""
    lines = host(name)
    return joined(lines[:at], *window, lines[at:])


# (name, host, text with the tool's lines, a pattern the compressed text holds: the tool summarised)
ITEM_ROWS = [
    ("helm: a report amid other output drops nothing after its NOTES:", "routing/du_h.txt",
     lambda: around("routing/du_h.txt", 10, HELM_REPORT), None),
    ("helm: a report that opens the slice drops its notes up to the next command line", "routing/du_h.txt",
     lambda: joined(fixture_lines("helm/install.txt"), host("routing/du_h.txt")), r"NAME: shop \| LAST DEPLOYED"),
    ("helm: objects that kubectl prints are no report's tables", "kubernetes_docker/kubectl_apply.txt",
     lambda: joined(fixture_lines("helm/upgrade_resources.txt", 0, 8), host("kubernetes_docker/kubectl_apply.txt")),
     r"NAME: shop \| LAST DEPLOYED"),
    ("helm: the host's own Error: line keeps its place", "foreign/service_check.txt",
     lambda: joined(HELM_UPGRADE, fixture_lines("helm/upgrade_resources.txt", 2, 6), host("foreign/service_check.txt")),
     r"NAME: shop \| LAST DEPLOYED"),
    ("pulumi: under Resources: only its count lines go", "routing/cprofile.txt",
     lambda: around("routing/cprofile.txt", 4, PULUMI_RUN, ["Resources:"]), r"^Resources:$"),
    ("pulumi: a Markdown list of URLs is no resource operation", "foreign/runbook_links.md",
     lambda: joined(PULUMI_RUN, host("foreign/runbook_links.md")), r"^\$ pulumi up"),
    ("ansible: lines after the recap's rows are no rows", "foreign/cpuinfo.txt",
     lambda: joined(ANSIBLE_TASK, ANSIBLE_RECAP, host("foreign/cpuinfo.txt")),
     r"\nRECAP: web1 ok=4 changed=3 unreachable=0 failed=0 skipped=1 rescued=0 ignored=0 \| web2 [^\n]*ignored=1\n"),
    ("ansible: failed: [Errno 111] after a task banner is no host's result", "foreign/service_check.txt",
     lambda: joined(ANSIBLE_TASK, host("foreign/service_check.txt")), r"\nTASK \[check the release\] ok:web2,web1\n"),
    ("cloudformation: a TAP report's --- lines are no table rules", "foreign/node_test_tap.txt",
     lambda: joined(CFN_TABLE, host("foreign/node_test_tap.txt")), r"\nEVENTS: CREATE_COMPLETE=3 CREATE_IN_PROGRESS=3\n"),
    # The pipeline gives this one to the SQL plugin; cloudformation_plugin_test reads the rules itself.
    ("cloudformation: psql's table rules are not its own", "foreign/psql_missing_type.txt",
     lambda: joined(CFN_TABLE, host("foreign/psql_missing_type.txt")), None),
    ("cloudformation: a git graph's bars are no table rules", "foreign/git_log_graph.txt",
     lambda: joined(CFN_TABLE, host("foreign/git_log_graph.txt")), r"\nEVENTS: CREATE_COMPLETE=3 CREATE_IN_PROGRESS=3\n"),
    ("terraform: a plan's counts quoted in a commit message are no plan's", "foreign/git_log_terraform.txt",
     lambda: around("foreign/git_log_terraform.txt", 1, TF_HEADER), None),
] + [
    (f"terraform: a quoted plan header before line {at} of {json} closes on no brace of the JSON", json,
     lambda at=at, json=json: around(json, at, ["$ terraform plan"], TF_HEADER), None)
    for json in ("foreign/docker_context_inspect.txt", "foreign/ip_addr_json.txt") for at in range(1, len(host(json)))
]


@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CRLF"])
@pytest.mark.parametrize("name, host_name, build, summary", ITEM_ROWS, ids=[row[0] for row in ITEM_ROWS])
def test_a_tools_spans_and_records_cost_the_output_around_them_no_line(name, host_name, build, summary, line_end):
    text = build().replace("\n", line_end)
    host_lines = host_text(host_name).replace("\r\n", "\n").replace("\n", line_end)
    assert len(text.encode()) < 2048, "dispatched whole"
    assert host_lines_lost(text, host_lines) == []
    result = compress_and_restore(text)
    if summary is not None:
        assert re.search(summary, result.compressed.replace("\r\n", "\n"), re.M), result.compressed
    # The host's lines stand in their order, its own error lines in their places.
    restored = tidied_lines(result.restored)
    assert in_order([line for line in tidied_lines(host_lines) if line in restored], restored)
    assert not re.search(r"(?m)^(D https|OPS: \+0 ~0 -[1-9])", result.compressed)
    assert "Errno" not in "".join(re.findall(r"(?m)^TASK \[.*$", result.compressed))


# Windows of 2 to 8 consecutive lines of a tool's fixtures, put into real outputs of other kinds
# that hold an error line, just after their first line and in their middle, and a tool's openers
# paired with their closers k host lines apart behind the tool's command: every line of the host
# comes back.
WINDOW_HOSTS = ["foreign/service_check.txt", "foreign/cpuinfo.txt", "foreign/git_log_graph.txt",
                "kubernetes_docker/kubectl_apply.txt", "foreign/psql_missing_type.txt", "foreign/node_test_tap.txt"]
TOOLS = ["terraform", "pulumi", "helm", "cloudformation", "ansible"]


def fixture_windows(tool):
    for path in fixture_files(tool):
        lines = path.read_bytes().decode("utf-8").splitlines()
        for size in range(2, 9):
            for first in range(0, max(1, len(lines) - size + 1), 2):
                window = lines[first:first + size]
                if sum(1 for line in window if line.strip()) >= 2:
                    yield f"{path.name}:{first + 1}+{size}", window


def lost_in_hosts(pieces):
    """For each (label, text with the host, host) whose host loses a line: the first lines lost."""
    failures = {}
    for label, text, host_text in pieces:
        if lost := host_lines_lost(text, host_text):
            failures[label] = lost[:3]
    return failures


@pytest.mark.parametrize("tool", TOOLS)
def test_windows_of_a_tools_lines_cost_other_outputs_no_line(tool):
    pieces = []
    for host_name in WINDOW_HOSTS:
        lines = host(host_name)
        for at in (1, len(lines) // 2):
            for label, window in fixture_windows(tool):
                pieces.append((f"{label} in {host_name}@{at}", joined(lines[:at], window, lines[at:]), host_text(host_name)))
    assert lost_in_hosts(pieces) == {}


# Each tool's command line, and the openers of its spans with their closers.
SPANS = {
    "terraform": ("$ terraform plan", [(TF_HEADER, ["    }"]), (["\u2577", "\u2502 Error: boom"], ["\u2575"])]),
    "pulumi": ("$ pulumi up --yes", [(["Updating (dev)", "Resources:"], [""]),
                                     (["Updating (dev)", "Diagnostics:", "  aws:ec2:Instance (web):"], [""])]),
    "helm": ("$ helm upgrade shop ./charts/shop --install", [(HELM_REPORT[:6], [""]),
                                                               (HELM_REPORT[:5] + ["RESOURCES:"], [""])]),
    "cloudformation": ("$ aws cloudformation describe-stack-events --stack-name shop --output table",
                       [(CFN_TABLE[1:4], [CFN_TABLE[-1]])]),
    "ansible": ("$ ansible-playbook -i inventory.ini site.yml", [(["PLAY RECAP ****"], ["PLAY [next] ****"]),
                                                                  (["TASK [check] ****"], ["TASK [next] ****"])]),
}


@pytest.mark.parametrize("tool", TOOLS)
def test_a_tools_openers_drop_nothing_of_the_host_before_their_closers(tool):
    command, pairs = SPANS[tool]
    pieces = []
    for host_name in WINDOW_HOSTS:
        lines = host(host_name)
        for opener, closer in pairs:
            for k in (1, 3, 6, 12):
                at = max(1, len(lines) - k) // 2
                text = joined([command], lines[:at], opener, lines[at:at + k], closer, lines[at + k:])
                pieces.append((f"{opener[-1]} k={k} in {host_name}", text, host_text(host_name)))
    assert lost_in_hosts(pieces) == {}


# 10^5 openers that never close, and 10^5 openers each closed about 10^3 lines later, behind the
# tool's command: linear time.
def unclosed_openers(tool, n):
    command, pairs = SPANS[tool]
    opener, _ = pairs[0]
    body = "".join("\n".join(opener) + f"\nhost line {i}\n" for i in range(n))
    return f"{command}\n{body}"


def openers_closed_later(tool, n, lag=500):
    command, pairs = SPANS[tool]
    opener, closer = pairs[0]
    parts = [command]
    for i in range(n):
        parts += opener
        if i >= lag:
            parts += closer
    return "\n".join(parts) + "\n"


@pytest.mark.parametrize("tool", TOOLS)
def test_openers_without_closers_and_closed_far_later_take_linear_time(tool):
    assert_grows_linearly(unclosed_openers(tool, 25_000), unclosed_openers(tool, 100_000), brevora.compress)
    assert_grows_linearly(openers_closed_later(tool, 25_000), openers_closed_later(tool, 100_000), brevora.compress)


def terraform_plan(resources):
    """A plan of `resources` resources in terraform's layout, each block holding a blank line (so
    that the plan is cut into paragraph slices inside blocks), and its counts line."""
    lines = ["$ terraform plan", "", "Terraform will perform the following actions:", ""]
    for i in range(resources):
        lines += [f"  # aws_instance.web[{i}] will be created", '  + resource "aws_instance" "web" {',
                  "      + id   = (known after apply)", f'      + name = "web-{i:05d}"', "",
                  "      + root_block_device {", "          + volume_size = 20", "        }", "    }", ""]
    return "\n".join(lines + [f"Plan: {resources} to add, 0 to change, 0 to destroy.", ""])


def test_a_plan_of_many_resources_cut_into_paragraphs_takes_linear_time_and_keeps_its_values():
    assert_grows_linearly(terraform_plan(2_500), terraform_plan(10_000), brevora.compress)
    result = compress_and_restore(terraform_plan(10_000))
    restored = result.restored
    assert all(f'"web-{i:05d}"' in restored for i in range(10_000))
    assert re.findall(r"(?m)^PLAN: .*$", result.compressed) == ["PLAN: +10000 ~0 -0"]



# Blocks that open a plan and that once kept it from its record when it was cut into paragraphs:
# a data source read during apply and a bucket no longer configured, each with the note terraform
# writes between its header and its block, and a resource that must be replaced.
FIRST_BLOCKS = {
    "notes under the headers": (["  # data.aws_iam_policy_document.assume will be read during apply",
                                 "  # (depends on a resource or a module with changes pending)",
                                 ' <= data "aws_iam_policy_document" "assume" {', "      + id   = (known after apply)",
                                 "    }", "", "  # aws_s3_bucket.old will be destroyed",
                                 "  # (because aws_s3_bucket.old is not in configuration)",
                                 '  - resource "aws_s3_bucket" "old" {', '      - bucket = "shop-old" -> null', "    }", ""],
                                0, 1, '- bucket = "shop-old" -> null'),
    "a resource that must be replaced": (["  # aws_db_instance.main must be replaced",
                                          '-/+ resource "aws_db_instance" "main" {',
                                          '      ~ engine_version = "13.7" -> "15.4" # forces replacement',
                                          "      ~ id             = \"main\" -> (known after apply)", "    }", ""],
                                         1, 1, '~ engine_version = "13.7" -> "15.4" # forces replacement'),
}


@pytest.mark.parametrize("first", FIRST_BLOCKS.values(), ids=FIRST_BLOCKS.keys())
def test_a_plan_cut_into_slices_has_its_record_whatever_block_opens_it(first):
    blocks, added, destroyed, value = first
    lines = terraform_plan(20).split("\n")
    text = "\n".join(lines[:4] + blocks + lines[4:]).replace(
        "Plan: 20 to add, 0 to change, 0 to destroy.", f"Plan: {20 + added} to add, 0 to change, {destroyed} to destroy.")
    assert len(text.encode()) > 2048
    for variant in (text, text.replace("\n", "\r\n")):
        result = compress_and_restore(variant)
        assert re.findall(r"(?m)^PLAN: .*?(?=\r?$)", result.compressed) == [f"PLAN: +{20 + added} ~0 -{destroyed}"]
        assert value in result.restored
