# envask_read for fish: lets the user edit a value with envask and puts the
# answer into a fish variable. fish loads this file from its
# vendor_functions.d the first time the function is called; it can also be
# sourced. Call
#
#     envask_read NAME [envask options...]
#
# for example
#
#     set city Amsterdam
#     envask_read city -p "City: " -l 40
#     switch $status
#         case 0; echo "You typed: $city"
#         case 1; echo Cancelled
#         case 2; echo "Nothing entered"
#     end
#
# The current value of NAME (its elements joined by spaces) is put on the
# input line. The exit code is envask's: 0 when the user confirmed a text
# (then NAME holds it, exactly as typed, as one element), 1 for Ctrl+C and 2
# for an empty line (NAME is left as it was), 3 for a wrong command line or a
# NAME that cannot take the answer (a message says which); 255 and others
# for a run-time error. NAME keeps the scope it has; a new one is made where
# "set" would make it in the caller (local to the calling function, global
# outside any). The options are envask's own (-p, -l, -b, -m, -n, -o, -u);
# -v and -f are set by the function. Do not pass "--".
#
# The value is never run as code and never written to a file: envask
# writes its answer line into a pipe that the function reads. NAME must be
# a variable name of letters, digits and underscores; "argv" and the names
# beginning with "_envask_" are the function's own.
#
# The program is $ENVASK_PROGRAM when set, else the bin/envask of the prefix
# this file was installed into (PREFIX/share/fish/vendor_functions.d; in the
# build tree, the envask beside this file), else the one on PATH. A relative
# path in ENVASK_PROGRAM is made absolute when this file is loaded, so that
# a later change of the current folder cannot bring another program in; a
# bare name is a command found on PATH, never a function.

# The program that a value of ENVASK_PROGRAM names: a bare name as it is, a
# path made absolute from the folder current now (nothing when its folder
# cannot be entered).
function __envask_read_named
    if not string match -q -- '*/*' $argv[1]
        printf '%s\n' $argv[1]
    else if string match -q -- '/*' $argv[1]
        printf '%s\n' $argv[1]
    else
        set -l folder (builtin realpath -- (path dirname -- $argv[1]) 2>/dev/null)
        or return 0
        printf '%s/%s\n' $folder (path basename -- $argv[1])
    end
end

# The envask that belongs with this file: the prefix's bin/envask when the
# file is installed, the one beside it in the build tree.
set -g __envask_read_beside
set -l __envask_read_home (builtin realpath -- (path dirname -- (status current-filename)) 2>/dev/null)
if test -n "$__envask_read_home"
    if string match -q -- '*/share/fish/vendor_functions.d' $__envask_read_home
        set __envask_read_beside (string replace -r -- '/share/fish/vendor_functions\.d$' '' $__envask_read_home)/bin/envask
    else
        set __envask_read_beside $__envask_read_home/envask
    end
end
set -g __envask_read_given_as
set -g __envask_read_given
if test -n "$ENVASK_PROGRAM"
    set __envask_read_given_as $ENVASK_PROGRAM
    set __envask_read_given (__envask_read_named $ENVASK_PROGRAM)
end

# No scope of its own, so that the answer reaches the caller's variable,
# a local one included.
function envask_read --no-scope-shadowing --description 'Edit a variable with envask'
    if test (count $argv) -lt 1
        echo "usage: envask_read NAME [envask options...]" >&2
        return 3
    end
    set -l _envask_name $argv[1]
    if not string match -q -r -- '^[A-Za-z0-9_]+$' $_envask_name
        or string match -q -- '_envask_*' $_envask_name
        or test "$_envask_name" = argv
        echo "envask_read: not a variable name: $_envask_name" >&2
        return 3
    end
    # A read-only variable cannot take the answer: that ends the call before
    # the user types. The test leaves no trace: the block's local goes with
    # it. A set that works keeps the status it found, hence the true.
    if not begin
            true
            set -l -- $_envask_name test
        end 2>/dev/null
        echo "envask_read: $_envask_name cannot be assigned" >&2
        return 3
    end

    set -l _envask_program envask
    if test -n "$ENVASK_PROGRAM"
        if test "$ENVASK_PROGRAM" = "$__envask_read_given_as"
            set _envask_program $__envask_read_given
        else
            set _envask_program (__envask_read_named $ENVASK_PROGRAM)
        end
    else if test -n "$__envask_read_beside" -a -x "$__envask_read_beside"
        set _envask_program $__envask_read_beside
    end

    # envask reduces doubled percent signs in the value it loads; doubling
    # them first brings the value onto the line as it is.
    set -l _envask_value (string replace -a -- % %% "$$_envask_name" | string collect)

    # envask takes the value from the environment as _0_, a name with no
    # letter, so that no exported variable that differs from it only in case
    # can be taken for it. The answer line comes back through a pipe on
    # descriptor 3, while envask's own output goes where the function's goes.
    set -l _envask_line
    set -l _envask_status 255
    # fish reports a descriptor it cannot set up (standard output closed) as
    # 1, Ctrl+C's code, so a start that asks only for the version tries the
    # program and the descriptors first: when that fails, envask never runs
    # and the code is a run-time error's, or fish's for a missing program.
    # Its output goes into the pipe: a file opened beside descriptor 4 may
    # take that descriptor's number in fish.
    begin
        command $_envask_program --version | read -z _envask_line
        set _envask_status $pipestatus[1]
    end 4>&1
    set _envask_line
    if test $_envask_status -ne 0
        test $_envask_status -eq 1
        and return 255
        return $_envask_status
    end
    begin
        _0_="$_envask_value" command $_envask_program $argv[2..] -v _0_ -f /dev/fd/3 3>&1 1>&4 4>&- |
            read _envask_line
        set _envask_status $pipestatus[1]
    end 4>&1
    set _envask_value

    # Code 0 with no SET line: the help screen or the version was shown, and
    # the variable keeps its value.
    if test "$_envask_status" -eq 0; and string match -q -- 'SET _0_=*' "$_envask_line"
        # "SET _0_=", the value with every percent sign doubled, CR (the line
        # feed went with the read).
        set -l _envask_answer (string replace -r -- '^SET _0_=(.*)\r$' '$1' "$_envask_line")
        set _envask_answer (string replace -a -- %% % "$_envask_answer")
        set _envask_line
        # set keeps the status it found, so the variable itself tells
        # whether it took the answer.
        set -- $_envask_name "$_envask_answer" 2>/dev/null
        if test "$$_envask_name" != "$_envask_answer"
            echo "envask_read: $_envask_name cannot take the answer" >&2
            set _envask_status 3
        end
    end
    return $_envask_status
end
