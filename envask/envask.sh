# envask.sh: lets a POSIX shell script ask the user to edit a value with
# envask and get the answer in a shell variable. Source it, then call
#
#     envask_read NAME [envask options...]
#
# for example
#
#     . /usr/local/bin/envask.sh
#     envask_read city -p "City: " -l 40
#     case $? in
#         0) echo "You typed: $city" ;;
#         1) echo "Cancelled" ;;
#         2) echo "Nothing entered" ;;
#     esac
#
# The current value of the shell variable NAME is put on the input line. The
# exit code is envask's: 0 when the user confirmed a text (then NAME holds it,
# exactly as typed), 1 for Ctrl+C and 2 for an empty line (NAME is left as it
# was), 3 for a wrong command line. The options are envask's own (-p, -l, -b,
# -m, -n, -o, -u); -v and -f are set by the function. Do not pass "--".
#
# The value is never run as shell code: the answer file is read as plain
# text, and NAME must be a shell identifier.
#
# The program is $ENVASK_PROGRAM when set, else the envask beside this file
# (found when the shell tells sourced scripts their own path, as bash does;
# dash and other plain sh do not), else the one on PATH.

if [ -n "${BASH_SOURCE:-}" ]; then
    _envask_beside=${BASH_SOURCE%/*}
    [ "$_envask_beside" = "$BASH_SOURCE" ] && _envask_beside=.
    _envask_beside=$_envask_beside/envask
else
    _envask_beside=
fi

envask_read() {
    if [ $# -lt 1 ]; then
        echo "usage: envask_read NAME [envask options...]" >&2
        return 3
    fi
    case $1 in
        '' | [0-9]* | *[!A-Za-z0-9_]* | _envask_*)
            echo "envask_read: not a shell variable name: $1" >&2
            return 3 ;;
    esac
    _envask_name=$1
    shift

    if [ -n "${ENVASK_PROGRAM:-}" ]; then
        _envask_program=$ENVASK_PROGRAM
    elif [ -n "$_envask_beside" ] && [ -x "$_envask_beside" ]; then
        _envask_program=$_envask_beside
    else
        _envask_program=envask
    fi

    # mktemp makes the file readable by its owner only, and envask keeps the
    # permissions of a file that exists.
    _envask_file=$(mktemp "${TMPDIR:-/tmp}/envask.XXXXXX") || return 3

    # The name is a checked identifier, so only the expansion runs here.
    eval "_envask_value=\${$_envask_name-}"

    # envask reduces doubled percent signs in the value it loads; doubling
    # them first brings the value onto the line as it is. It is handed over
    # under a name of our own, so that no other variable that differs only
    # in case can be picked up in its place.
    _envask_rest=$_envask_value
    _envask_value=
    while :; do
        case $_envask_rest in
            *%*)
                _envask_value=$_envask_value${_envask_rest%%\%*}%%
                _envask_rest=${_envask_rest#*\%} ;;
            *)
                _envask_value=$_envask_value$_envask_rest
                break ;;
        esac
    done

    # Under "set -e" a code other than 0 must not end the script before the
    # file is removed; the caller gets it as the function's result.
    _envask_status=0
    ENVASK_READ_VALUE=$_envask_value "$_envask_program" "$@" -v ENVASK_READ_VALUE -f "$_envask_file" ||
        _envask_status=$?
    _envask_value=

    if [ "$_envask_status" -eq 0 ] && [ -s "$_envask_file" ]; then
        # One line: "SET ENVASK_READ_VALUE=", the value with every percent
        # sign doubled, CR LF.
        IFS= read -r _envask_line <"$_envask_file"
        _envask_line=${_envask_line#*=}
        _envask_line=${_envask_line%"$(printf '\r')"}
        while :; do
            case $_envask_line in
                *%%*)
                    _envask_value=$_envask_value${_envask_line%%\%\%*}%
                    _envask_line=${_envask_line#*\%\%} ;;
                *)
                    _envask_value=$_envask_value$_envask_line
                    break ;;
            esac
        done
        eval "$_envask_name=\$_envask_value"
    fi
    rm -f "$_envask_file"
    unset _envask_name _envask_program _envask_file _envask_rest _envask_line _envask_value
    return "$_envask_status"
}
