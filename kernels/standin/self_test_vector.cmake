# The known answer of the stand-in kernel for the Nock miner's self-test: mode
# %find on the header 1, target 7 and nonce [1 2] gives one proof poke, whose
# SHA-256 is the digest.
set(NOCK_SELF_TEST_JOB_ID 1)
set(NOCK_SELF_TEST_BLOCK_HEADER "D")        # jam of 1
set(NOCK_SELF_TEST_VERSION "2eieBxqPp")     # jam of %find
set(NOCK_SELF_TEST_TARGET "5H")             # jam of 7
set(NOCK_SELF_TEST_NONCE "4jb")             # jam of [1 2]
set(NOCK_SELF_TEST_POW_LEN 64)
set(NOCK_SELF_TEST_DIGEST "327e3e8428ad75139e4e058bd9376491f9d46f69b9cde97b4f66605cbc66929d")
