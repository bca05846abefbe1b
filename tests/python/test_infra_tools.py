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

AREAS = ["terraform", "pulumi", "helm", "cloudformation", "ansible", "kubernetes_docker"]

# What each fixture's compressed text holds: a pattern of its plugin's form, or UNCHANGED where the
# plugin that takes it has nothing to shorten (or where the routing gives it to another plugin).
UNCHANGED = None
FORMS = {
    "terraform/plan_create_update_destroy_replace.txt": r"\nPLAN: \+3 ~1 -3\nM \$P\d+\nD \$P\d+\nR \$P\d+\nA \$P\d+\n"
                                                        r"computed: 4 attrs$",
    "terraform/apply_error.txt": r"^\$ terraform apply -auto-approve\n│ Error: creating EC2 Instance: [^\n]*exist$",
    "terraform/plan_no_changes.txt": r"^\$ terraform plan\nST:\[CLEAN\]$",
    # Coloured as terraform colours a terminal's output: the form of the plan without its colours.
    "terraform/plan_coloured.txt": r"^\$ terraform plan\nPLAN: \+2 ~1 -2\n.*\nA \$P\d+\nD \$P\d+\n.*\nM \$P\d+\n",
    "pulumi/preview.txt": r"\nOPS: \+3 ~1 -1\nA \$P\d+\nA aws:s3/bucket:Bucket logs\n",
    "pulumi/up_error.txt": r"\n~  aws:ec2/instance:Instance web updating failed \(2s\) error: [^\n]*\n.*"
                           r"\nerror: update failed\nResources:\nOPS: \+2 ~2 -0\n",
    "helm/install.txt": r"\nNAME: shop \| LAST DEPLOYED: Tue Mar 5 10:12:44 2024 \| NAMESPACE: shop \| STATUS: deployed \| "
                        r"REVISION: 1 \| TEST SUITE: None$",
    "helm/upgrade_resources.txt": r"\nRES: configmap/shop-config,deployment/shop-web,secret/shop-tls$",
    # The classifier takes this one for cluster output, so kubernetes_docker runs first and finds
    # no pod reference or id to replace.
    "helm/status_failed_upgrade.txt": UNCHANGED,
    "cloudformation/deploy_rollback.txt": r"\nEVENTS: UPDATE_COMPLETE=1 UPDATE_FAILED=1 UPDATE_IN_PROGRESS=4 ",
    "cloudformation/stack_events_table.txt": r"\nEVENTS: CREATE_COMPLETE=3 CREATE_IN_PROGRESS=3\n",
    "ansible/run_ok_changed_ignored.txt": r"\nTASK \[install packages\] changed:web1\[nginx,git\] skipping:web2,web2\[nginx,git\]\n",
    "ansible/run_failed.txt": r"\nTASK \[copy releases\] changed:web1\[good\] failed:web1\nRECAP: web1 ",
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
