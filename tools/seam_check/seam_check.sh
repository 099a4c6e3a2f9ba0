#!/usr/bin/env bash
# The seam check over the sources, in two parts:
#
# 1. Every virtual operation the game's sources declare with a body (a default) is
#    overridden by the game, or says why the game keeps it in the comment directly above
#    its declaration ("default is the game's answer: <why>" or "only tests override:
#    <why>"); one whose overrides all lie outside the game is listed (default_bodies.pl).
#
# 2. Every installer of a seam (a Set...Link, Set...Hooks, Set...Source, Set...Service or
#    Set...Services function declared in a header under src/) must be called by the game's
#    own code (src/ without the test-only "testing" files), or say in a comment line just
#    above its declaration what leaves it without one ("installs none: <reason>").
#
# A call must name the installer itself, not only its name:
# - a member of class C: `X::Name(` with X the class C or a class derived from it;
#   `obj.Name(` or `obj->Name(` where obj (a variable, member or function) is declared
#   somewhere with the type C or a derived class (plain, pointer, reference or inside a
#   template such as unique_ptr<C>); a bare `Name(` or `this->Name(` in a file that
#   defines members of those classes or declares one of them;
# - a free function of namespace N (its innermost one): `N::Name(`, or a bare `Name(` in
#   a file that opens N or uses it (`using namespace ...N`); `A::Name(` where the file
#   makes A an alias of N.
# Usage: seam_check.sh <src folder> [<folder outside the game>...]: the other folders
# (tests, tools, benchmarks, fuzz targets) are where the first part looks for the
# overrides that are not the game's. Lists what it finds; exit 1 when either part does.
set -uo pipefail
src="${1:?usage: seam_check.sh <src folder> [<folder outside the game>...]}"
status=0
perl "$(dirname "$0")/default_bodies.pl" "$@" || status=1
perl -x "$0" "$src" || status=1
exit "$status"

#!perl
use strict;
use warnings;
use File::Find;

my $src = shift @ARGV;
my $name_re = qr/Set[A-Za-z0-9]*(?:Link|Hooks|Source|Service|Services)/;
my $lead = qr/^\s*(?:(?:static|virtual|inline)\s+)*void\s+/;

my @files;
find({ no_chdir => 1, wanted => sub {
  push @files, $File::Find::name if /\.(?:h|cpp)$/ && !/testing[^\/]*$/;
} }, $src);
@files = sort @files;

# Each file's lines as written and without their comments and string literals.
my (%raw, %code, %joined);
for my $file (@files) {
  open(my $in, '<', $file) or die "seam check: cannot read $file\n";
  my @lines = <$in>;
  close $in;
  chomp @lines;
  $raw{$file} = \@lines;
  my @stripped = map {
    my $l = $_;
    $l =~ s{("(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*')|//.*}{defined $1 ? '""' : ''}ge;
    $l;
  } @lines;
  $code{$file} = \@stripped;
  $joined{$file} = join("\n", @stripped);
}

# Base classes: class D : public B1, B2<...> { ...
my %bases;
for my $file (@files) {
  while ($joined{$file} =~ /\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:(?!:)([^{;]*)\{/g) {
    my ($derived, $list) = ($1, $2);
    1 while $list =~ s/<[^<>]*>//g;
    for my $base (split /,/, $list) {
      $base =~ s/\b(?:public|protected|private|virtual)\b//g;
      push @{$bases{$derived}}, $1 if $base =~ /(\w+)\s*$/;
    }
  }
}
sub derives_from {
  my ($class, $target, $seen) = @_;
  return 1 if $class eq $target;
  return 0 if $seen->{$class}++;
  for my $base (@{$bases{$class} || []}) { return 1 if derives_from($base, $target, $seen); }
  return 0;
}
# The class and every class derived from it.
my %family;
sub family {
  my ($class) = @_;
  $family{$class} //= [grep { derives_from($_, $class, {}) } ($class, keys %bases)];
  my %unique = map { $_ => 1 } @{$family{$class}};
  return sort keys %unique;
}

# The installers: name, its class (members) or namespace path (free functions).
my @installers;
for my $file (grep { /\.h$/ } @files) {
  my @stack;          # 'ns:<path>', 'class:<name>' or '-'
  my $pending = '-';
  my $n = 0;
  for my $line (@{$code{$file}}) {
    ++$n;
    if ($line =~ /$lead((?:\w+::)*)($name_re)\s*\(/) {
      my ($qualifier, $name) = ($1, $2);
      my ($class, @namespaces);
      for my $scope (reverse @stack) {
        if (!defined $class && !@namespaces && $scope =~ /^class:(.*)/) { $class = $1; }
        unshift @namespaces, split(/::/, $1) if $scope =~ /^ns:(.+)/;
      }
      $class = $1 if $qualifier =~ /(\w+)::$/;
      push @installers, { file => $file, line => $n, name => $name, class => $class, namespaces => \@namespaces };
    }
    while ($line =~ /\G.*?(\bnamespace\b\s*([\w:]*)|\benum\b(?:\s+(?:class|struct))?|\b(?:class|struct|union)\s+(\w+)(\s*[>,=])?|[{};()])/g) {
      my ($token, $path, $class, $parameter) = ($1, $2, $3, $4);
      if ($token =~ /^namespace/) { $pending = "ns:" . ($path // ''); }
      elsif ($token =~ /^enum/) { $pending = '-'; }
      elsif (defined $class) { $pending = "class:$class" unless defined $parameter; }
      elsif ($token eq '{') { push @stack, ($pending eq 'ns:' ? '-' : $pending); $pending = '-'; }
      elsif ($token eq '}') { pop @stack; $pending = '-'; }
      else { $pending = '-'; }
    }
  }
}

# Whether some declaration gives `id` one of the types: `T id`, `T* id`, `T& id`,
# `const T* id`, `X<T> id`, `T* id()`.
my %declared;
sub declared_as {
  my ($id, @types) = @_;
  my $key = join(',', $id, @types);
  return $declared{$key} if exists $declared{$key};
  my $types = join('|', map { quotemeta } @types);
  my $re = qr/(?:\b(?:$types)\b|<\s*(?:\w+::)*(?:$types)\s*>)\s*(?:const\b\s*)?[*&]*\s*(?:const\b\s*)?[*&]*\s*\b\Q$id\E\b/;
  for my $file (@files) {
    return $declared{$key} = 1 if $joined{$file} =~ $re;
  }
  return $declared{$key} = 0;
}
# Whether the file holds the code of one of the classes: defines a member or declares the class.
sub file_of_class {
  my ($file, @types) = @_;
  my $types = join('|', map { quotemeta } @types);
  return $joined{$file} =~ /\b(?:$types)::~?\w+\s*\(|\b(?:class|struct)\s+(?:$types)\b\s*(?:final\b\s*)?[:{]/;
}
sub file_in_namespace {
  my ($file, $ns) = @_;
  return $joined{$file} =~ /\bnamespace\s+(?:\w+::)*\Q$ns\E\b|\busing\s+namespace\s+(?:\w+::)*\Q$ns\E\s*;/;
}

sub is_call {
  my ($installer, $file, $before) = @_;
  my $class = $installer->{class};
  my @namespaces = @{$installer->{namespaces}};
  if ($before =~ /(\w*)\s*::\s*$/) {
    my $q = $1;
    return scalar grep { $_ eq $q } family($class) if defined $class;
    return $q eq '' unless @namespaces;
    return 1 if $q eq $namespaces[-1];
    # A namespace alias of the file: namespace q = a::b::N;
    return $joined{$file} =~ /\bnamespace\s+\Q$q\E\s*=\s*(?:\w+::)*\Q$namespaces[-1]\E\s*;/;
  }
  if ($before =~ /(?:\.|->)\s*$/) {
    return 0 unless defined $class;
    my $object = $before =~ /(\w+)\s*(?:\(\s*\)|\[[^\]]*\])?\s*(?:\.|->)\s*$/ ? $1 : '';
    return file_of_class($file, family($class)) if $object eq 'this';
    return $object ne '' && declared_as($object, family($class));
  }
  return file_of_class($file, family($class)) if defined $class;
  return !@namespaces || file_in_namespace($file, $namespaces[-1]);
}

my $missing = 0;
for my $installer (@installers) {
  my $name = $installer->{name};
  my $called = 0;
  FILE: for my $file (@files) {
    next unless $joined{$file} =~ /\b$name\b/;
    for my $line (@{$code{$file}}) {
      while ($line =~ /\b$name\s*\(/g) {
        my $before = substr($line, 0, $-[0]);
        # A declaration or definition, not a call.
        next if $before =~ /\bvoid\s+(?:\w+::)*$/;
        if (is_call($installer, $file, $before)) { $called = 1; last FILE; }
      }
    }
  }
  next if $called;
  my ($file, $line) = ($installer->{file}, $installer->{line});
  my $first = $line > 3 ? $line - 3 : 1;
  next if grep { m{//.*installs none:\s*\S} } @{$raw{$file}}[$first - 1 .. $line - 1];
  my $what = defined $installer->{class} ? "$installer->{class}::$name" : join('::', @{$installer->{namespaces}}, $name);
  print "$file:$line: $what has no caller in the game and no \"installs none:\" reason\n";
  $missing = 1;
}
print "seam check: every installer has a caller or says why it has none\n" unless $missing;
exit $missing;
