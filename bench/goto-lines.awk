# The GOTO lines of an APT file with the lines that continue them: what the
# exact reference writer (exact_ref.cpp) writes.
/^GOTO\// || more { print; more = /\$\r?$/ }
